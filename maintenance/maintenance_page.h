#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "device/serial_comm.h"
#include "maintenance/maintenance_context.h"
#include "run/run_outcome.h"
#include "run/run_worker.h"
#include "run/sheet_state.h"

// What the two maintenance pages share: the link, their view and the window's one worker, which
// they share with the other pages that drive the link, the port their runs use, and the outcome
// of their last run. A page must wait for its runs (WaitUntilIdle) in its own destructor, before
// the members its runs use are gone.
template <typename View>
class MaintenancePage {
public:
    // The port the window's runs use: the one selected on the update page.
    using PortFn = std::function<std::string()>;

    MaintenancePage(View& view, CSerialComm& link, SheetState& sheet, RunWorker& worker, PortFn port,
                    SheetPage page = SheetPage::Params)
        : m_view(view), m_link(link), m_sheet(sheet), m_worker(worker), m_port(std::move(port)), m_page(page)
    {
        m_link.SetCancelFlag(&m_worker.CancelFlag());
    }
    MaintenancePage(const MaintenancePage&) = delete;
    MaintenancePage& operator=(const MaintenancePage&) = delete;

    bool RunActive() const { return m_worker.Active(); }
    RunOutcome LastOutcome() const
    {
        std::lock_guard<std::mutex> lock(m_outcomeMutex);
        return m_lastOutcome;
    }
    // Blocks until no run is alive (tests, shutdown).
    void WaitUntilIdle() { m_worker.WaitUntilIdle(); }

protected:
    ~MaintenancePage() = default;

    // Starts `run` on the worker with a context of this page; false while any run is alive.
    template <typename Run>
    bool StartRun(Run run)
    {
        return m_worker.Start([this, run = std::move(run)] {
            m_sheet.runPage = m_page;
            MaintenanceContext<View> ctx{m_link, m_view, m_sheet, &m_worker.CancelFlag(), {}};
            const RunOutcome outcome = run(ctx);
            std::lock_guard<std::mutex> lock(m_outcomeMutex);
            m_lastOutcome = outcome;
        });
    }
    std::string Port() const { return m_port ? m_port() : std::string(); }

    View& m_view;
    CSerialComm& m_link;
    SheetState& m_sheet;
    RunWorker& m_worker;

private:
    PortFn m_port;
    SheetPage m_page;  // where the window shows this page's transfers
    mutable std::mutex m_outcomeMutex;
    RunOutcome m_lastOutcome;
};
