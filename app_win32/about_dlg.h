#pragma once
#include <windows.h>
#include <prsht.h>

#include <string>
#include <utility>

// About (TextId::AboutPageTitle), the last page (dialog 100): one line with the program's name and file version.
class CAboutDlg {
public:
    // The text of label 1118: the version resource's version, as in the window title.
    explicit CAboutDlg(std::string versionLine) : m_versionLine(std::move(versionLine)) {}

    PROPSHEETPAGEW PageRecord();
    HWND Window() const { return m_hWnd; }
    const std::string& VersionLine() const { return m_versionLine; }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::string m_versionLine;
    HWND m_hWnd = nullptr;
};
