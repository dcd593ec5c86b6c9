#pragma once
#include <windows.h>

#include <string>

// A static text item of a dialog that the program draws itself, in a colour, font, size and weight
// of its choosing, on a background colour of its own. Attached to the item by its control id; each
// setter repaints at once and returns the control, so calls chain:
//   m_stcPrompt.SetText(L"...").SetTextColor(RGB(0, 127, 0)).SetFontSize(18);
// Every paint draws into an off-screen bitmap and copies it in one block, so the text never
// flickers while setters repaint it.
class CColorFontStatic {
public:
    CColorFontStatic();
    ~CColorFontStatic();
    CColorFontStatic(const CColorFontStatic&) = delete;
    CColorFontStatic& operator=(const CColorFontStatic&) = delete;

    // Takes over the dialog's item `id`, starting with the item's own font. False when the item
    // does not exist.
    bool SubclassDlgItem(int id, HWND dialog);

    CColorFontStatic& SetBkColor(COLORREF colour);
    CColorFontStatic& SetTextColor(COLORREF colour);
    // Nothing happens before the control has its window.
    CColorFontStatic& SetText(const std::wstring& text);
    CColorFontStatic& SetBold(bool bold);
    CColorFontStatic& SetFontName(const std::wstring& faceName, BYTE charSet);
    CColorFontStatic& SetFontSize(int points);
    // Replaces the whole font description.
    CColorFontStatic& SetLogFont(const LOGFONTW& font);
    CColorFontStatic& SetBorder(bool border);

    HWND Window() const { return m_hWnd; }
    const std::wstring& Text() const { return m_strText; }
    COLORREF TextColor() const { return m_crText; }
    // The colour the background is painted in: the one set, else the button face.
    COLORREF BackgroundColor() const;
    const LOGFONTW& LogFont() const { return m_lf; }
    bool HasBorder() const;
    // The size the window's text takes in the control's font.
    SIZE TextExtent() const;

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    void OnPaint();
    void RebuildFont();
    void Redraw();
    void Detach();

    HWND m_hWnd = nullptr;
    std::wstring m_strText;
    COLORREF m_crText;
    COLORREF m_crBack = 0;
    HBRUSH m_hBackBrush = nullptr;
    HBRUSH m_hFaceBrush;
    LOGFONTW m_lf{};
    HFONT m_font = nullptr;
};
