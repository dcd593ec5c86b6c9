#pragma once

// The version of the database a unit holds, as command 108 item 4 reports it, and as the
// database file's header gives it: year, month, day and issue number.
struct DbVersion {
    int year = 0;
    int month = 0;
    int day = 0;
    int number = 0;
};

// The issue number a unit without a database reports with a zero date.
constexpr int kEmptyDbNumber = 258;
