#pragma once
// The maintenance runs against the simulated unit inside the test process, with a program folder of
// the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "device/serial_comm.h"
#include "maintenance/device_config_presenter.h"
#include "maintenance/wav_upload_presenter.h"
#include "recording_views.h"
#include "support/temp_dir.h"
#include "tools/sim/in_process_unit.h"
#include "platform/program_folder.h"

class UnitFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "program");
        SetProgramFolder(m_dir / "program");
    }

    void TearDown() override
    {
        m_link.reset();
        m_sim.reset();
        SetProgramFolder({});
    }

    // The unit with the given settings; unless `linked`, it has not linked yet and refuses to.
    void StartUnit(vsim::SimConfig config = {}, bool linked = true)
    {
        config.linkState = linked ? 1 : 0;
        m_link.reset();
        m_sim.reset();
        m_sim = std::make_unique<vsim::InProcessUnit>(config);
        m_link = std::make_unique<CSerialComm>(
            [this](std::int64_t done, std::int64_t total) {
                std::function<void()> hook;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_fileBar.push_back(FileProgressPercent(done, total));
                    hook = m_onProgress;
                }
                if (hook) {
                    hook();
                }
            },
            m_sim->MakePort());
        m_link->SetCancelFlag(&m_cancel);
        m_sim->Faults().SetRefuseLink(!linked);
    }

    ParamsRunContext ParamsContext() { return {*m_link, m_paramsView, m_sheet, &m_cancel, {}}; }
    VoiceRunContext VoiceContext() { return {*m_link, m_voiceView, m_sheet, &m_cancel, {}}; }
    const std::string& Port() const { return m_sim->PortName(); }

    // The requests of one command as the unit received them, in order.
    std::vector<std::string> Requests(int command) const
    {
        std::vector<std::string> texts;
        for (const auto& request : m_sim->Requests()) {
            if (request.command == command) {
                texts.push_back(request.text);
            }
        }
        return texts;
    }

    std::vector<int> FileBar()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fileBar;
    }

    TempDir m_dir{"vek-maintenance"};
    std::unique_ptr<vsim::InProcessUnit> m_sim;
    std::unique_ptr<CSerialComm> m_link;
    SheetState m_sheet;
    std::atomic<bool> m_cancel{false};
    RecordingParamsView m_paramsView;
    RecordingVoiceView m_voiceView;
    std::mutex m_mutex;
    std::vector<int> m_fileBar;
    // Called after each progress report of the link, on the run's thread (set before the run).
    std::function<void()> m_onProgress;
};
