#include "app/system_power_hold.h"

namespace {

// No means of holding the system in this build: device work goes on as it is.
class NoPowerHold final : public SystemPowerHold {
public:
    bool Acquire(const std::string&) override { return false; }
    void Release() override {}
};

}  // namespace

std::unique_ptr<SystemPowerHold> MakeSystemPowerHold()
{
    return std::make_unique<NoPowerHold>();
}
