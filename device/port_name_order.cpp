/*
 * Gives port names a natural order for sorting scan results. It walks both names with separate
 * indices, because digit runs of different widths are each compared as one unit.
 */
#include "device/port_name_order.h"

#include <cctype>
#include <string_view>

// Digit runs compare by value, everything else by character.
bool PortNameLess(const std::string& a, const std::string& b)
{
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && isDigit(b[endB])) {
                ++endB;
            }
            std::size_t startA = i;
            std::size_t startB = j;
            // Leading zeros are skipped but the last digit is kept, so "007" compares as "7" and
            // "00" as "0".
            while (startA + 1 < endA && a[startA] == '0') {
                ++startA;
            }
            while (startB + 1 < endB && b[startB] == '0') {
                ++startB;
            }
            const std::string_view numA(a.data() + startA, endA - startA);
            const std::string_view numB(b.data() + startB, endB - startB);
            // With leading zeros gone, a longer run is a larger value: "10" beats "9" on length
            // alone. Runs are never converted to integers, so long runs cannot overflow.
            if (numA.size() != numB.size()) {
                return numA.size() < numB.size();
            }
            if (numA != numB) {
                return numA < numB;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    // At least one name has run out here, and the one with less left sorts first, so "COM" comes
    // before "COM1".
    if ((a.size() - i) != (b.size() - j)) {
        return (a.size() - i) < (b.size() - j);
    }
    return a < b;  // "ttyACM01" and "ttyACM1" still get a fixed order
}
