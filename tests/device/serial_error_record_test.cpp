/*
 * Checks how SerialErrorRecord keeps the last serial error. ForgetPassing clears a passing error
 * such as TimedOut, but an Unplugged stays through later errors and ForgetPassing until Reset.
 * Record always returns the error it was given, so each caller still sees its own failure.
 */
#include "device/serial_error_record.h"

#include <gtest/gtest.h>

namespace {

TEST(SerialErrorRecord, APassingErrorIsForgottenButAGoneUnitStaysUntilTheNextOpen)
{
    SerialErrorRecord record;
    EXPECT_EQ(record.Record(SerialError::TimedOut), SerialError::TimedOut);
    EXPECT_EQ(record.Last(), SerialError::TimedOut);
    record.ForgetPassing();
    EXPECT_EQ(record.Last(), SerialError::None);

    EXPECT_EQ(record.Record(SerialError::Unplugged), SerialError::Unplugged);
    EXPECT_EQ(record.Record(SerialError::Io), SerialError::Io) << "the caller hears its own failure";
    EXPECT_EQ(record.Last(), SerialError::Unplugged) << "a later error does not hide the unit's going";
    record.ForgetPassing();
    EXPECT_EQ(record.Last(), SerialError::Unplugged);

    record.Reset();
    EXPECT_EQ(record.Last(), SerialError::None);
}

}  // namespace
