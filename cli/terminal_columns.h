#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text on a terminal, measured in columns: CJK characters (three and four bytes in UTF-8) take two
// columns, everything else one.
std::size_t ColumnsOf(std::string_view text);

// The text cut to what fits in that many columns.
std::string FitColumns(const std::string& text, std::size_t columns);

// Rows printed as a table after an empty line: each column as wide as its widest cell, two spaces
// between columns, the last column unpadded. The first row is the heading.
void PrintTable(const std::vector<std::vector<std::string>>& rows);
