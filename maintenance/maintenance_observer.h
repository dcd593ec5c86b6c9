#pragma once
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/unit_text.h"
#include "protocol/device_params.h"
#include "run/run_observer.h"
#include "update/db_version_text.h"

class CSerialComm;
struct RefusedVoiceFile;
struct TransferFault;

// What the parameter page's query read; an item is empty when its query got no answer. Texts as
// the page shows them.
struct DeviceReadings {
    std::optional<std::string> secondFirmware;
    std::optional<std::string> mainFirmware;
    std::optional<UnitText> deviceId;
    std::optional<CDeviceParams> params;  // as the page shows it: sign and magnitude, values bounded
    std::optional<CDeviceParams> reportedParams;  // the unit's own bytes
    int poiCount = 0;
    std::optional<DbVersion> dbVersion;
};

// A voice file of an upload: its place in the folder's list (from 0), how many files the upload
// sends, and the file.
struct VoiceFileStep {
    int index = 0;
    int total = 0;
    std::string name;  // UTF-8, as the pages show it
    std::filesystem::path path;
};

// What the maintenance runs report besides what every run reports. Like every observer call, each
// comes from the run's thread in the order things happen.
class MaintenanceObserver : public RunObserver {
public:
    // The query read an item: `fact` names it, `readings` holds everything read so far.
    virtual void Read(UnitFact fact, const DeviceReadings& readings, bool legacyFirmware) = 0;
    // The folder's names or sizes the unit cannot take; nothing is sent.
    virtual void VoiceFilesRefused(const std::vector<RefusedVoiceFile>& refused) = 0;
    // The file is about to go (after StepStarted(SendingVoiceFile)).
    virtual void VoiceFileStarted(const VoiceFileStep& file) = 0;
    // `sent` of `total` files are in the unit.
    virtual void VoiceFilesCounted(int sent, int total) = 0;
    // The unit took the file.
    virtual void VoiceFileSent(const VoiceFileStep& file) = 0;
    // The unit did not take the file (fault.LocalFile(): this computer could not read it); the
    // upload ends with it.
    virtual void VoiceFileFailed(const VoiceFileStep& file, const TransferFault& fault) = 0;
    // The listing of the files the unit took could not be written; the system's reason.
    virtual void ListingNotWritten(const std::filesystem::path& listing, const std::string& reason) = 0;
};

// What a maintenance run works with: the link it alone opens and closes, the observer it reports
// to, and the flag that cancels it.
struct MaintenanceRunContext {
    CSerialComm& link;
    MaintenanceObserver& observer;
    const std::atomic<bool>* cancel = nullptr;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
};
