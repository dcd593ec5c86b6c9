/*
 * Measures UTF-8 text in terminal columns from lead bytes alone, counting three- and four-byte
 * characters as two columns. The measure is used to cut text to a width and to pad table cells.
 */
#include "cli/terminal_columns.h"

#include <algorithm>
#include <cstdio>

namespace {

// Bytes of the UTF-8 character that starts with this byte; a stray continuation byte counts alone.
std::size_t CharacterBytes(unsigned char lead)
{
    // Continuation bytes (0x80 to 0xBF) fall below 0xC0 and count as one byte each.
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

std::size_t CharacterColumns(std::size_t bytes)
{
    return bytes >= 3 ? 2 : 1;
}

}  // namespace

std::size_t ColumnsOf(std::string_view text)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t bytes = CharacterBytes(static_cast<unsigned char>(text[i]));
        columns += CharacterColumns(bytes);
        i += bytes;
    }
    return columns;
}

std::string FitColumns(const std::string& text, std::size_t columns)
{
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t bytes = CharacterBytes(static_cast<unsigned char>(text[i]));
        // Stops before the first character that would overflow, never splitting its bytes. Cutting
        // "ab" plus a three-byte character to 3 columns keeps "ab", since that character needs 2
        // more.
        if (used + CharacterColumns(bytes) > columns) {
            return text.substr(0, i);
        }
        used += CharacterColumns(bytes);
        i += bytes;
    }
    return text;
}

void PrintTable(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; widths grows to cover the longest row.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], ColumnsOf(row[c]));
        }
    }
    std::printf("\n");
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                // The padding is the column's width minus the cell's plus two: a cell of 3 columns
                // in a column 5 wide gets 4 spaces.
                line += std::string(widths[c] - ColumnsOf(row[c]) + 2, ' ');
            }
        }
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}
