/*
 * Draws a dialog's static item itself by subclassing it: SubclassDlgItem hooks SubclassProc onto
 * the item and copies its font into m_lf, each setter changes m_lf, a colour or the window style
 * and then calls Redraw, and every WM_PAINT ends in OnPaint. The object owns its font and both
 * brushes and deletes them when destroyed; the subclass is removed on WM_NCDESTROY or in the
 * destructor, whichever comes first.
 */
#include "app_win32/color_font_static.h"

#include <commctrl.h>

#include <cstdlib>

#include "app_win32/window_text.h"

namespace {
constexpr UINT_PTR kSubclassId = 1;
constexpr LONG kBoldWeight = FW_BOLD;
constexpr LONG kNormalWeight = FW_NORMAL;
constexpr int kPointsPerInch = 72;
}  // namespace

// The button-face brush is made once and used whenever no background colour has been set.
CColorFontStatic::CColorFontStatic()
    : m_crText(::GetSysColor(COLOR_WINDOWTEXT)), m_hFaceBrush(::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE)))
{}

CColorFontStatic::~CColorFontStatic()
{
    Detach();
    if (m_hBackBrush != nullptr) {
        ::DeleteObject(m_hBackBrush);
    }
    ::DeleteObject(m_hFaceBrush);
    if (m_font != nullptr) {
        ::DeleteObject(m_font);
    }
}

bool CColorFontStatic::SubclassDlgItem(int id, HWND dialog)
{
    const HWND item = ::GetDlgItem(dialog, id);
    if (item == nullptr) {
        return false;
    }
    // An object serves one item at a time: any former item is released before the new one is
    // taken.
    Detach();
    m_hWnd = item;
    ::SetWindowSubclass(m_hWnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    // The dialog's font to start with, or the system's when the item has none.
    HFONT itemFont = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    if (itemFont == nullptr) {
        itemFont = static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
    }
    ::GetObjectW(itemFont, sizeof m_lf, &m_lf);
    RebuildFont();
    return true;
}

void CColorFontStatic::Detach()
{
    if (m_hWnd != nullptr) {
        ::RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
        m_hWnd = nullptr;
    }
}

LRESULT CALLBACK CColorFontStatic::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR self)
{
    auto* control = reinterpret_cast<CColorFontStatic*>(self);
    switch (message) {
    case WM_PAINT:
        control->OnPaint();
        return 0;
    case WM_NCDESTROY:
        // The dialog goes before this object: the item is no longer there to draw.
        control->Detach();
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

void CColorFontStatic::RebuildFont()
{
    if (m_font != nullptr) {
        ::DeleteObject(m_font);
    }
    // The old font is deleted before the new one is made; TextExtent and OnPaint select it only
    // for their own drawing and restore the old font after.
    m_font = ::CreateFontIndirectW(&m_lf);
}

void CColorFontStatic::Redraw()
{
    // Before SubclassDlgItem, setters only record their values and nothing is repainted.
    if (m_hWnd == nullptr) {
        return;
    }
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The parent's part under the control too, for a control that has become smaller.
    const HWND parent = ::GetParent(m_hWnd);
    if (parent != nullptr) {
        // The window rectangle is in screen coordinates; mapping its two corners into the parent's
        // client coordinates gives the area to repaint there.
        RECT rect;
        ::GetWindowRect(m_hWnd, &rect);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
        ::InvalidateRect(parent, &rect, TRUE);
        ::UpdateWindow(parent);
    }
}

COLORREF CColorFontStatic::BackgroundColor() const
{
    // m_crBack counts only once SetBkColor has made a brush; before that it is 0.
    return m_hBackBrush != nullptr ? m_crBack : ::GetSysColor(COLOR_BTNFACE);
}

bool CColorFontStatic::HasBorder() const
{
    return m_hWnd != nullptr && (::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & WS_BORDER) != 0;
}

SIZE CColorFontStatic::TextExtent() const
{
    SIZE extent{0, 0};
    // Zero size before the object is attached.
    if (m_hWnd == nullptr) {
        return extent;
    }
    const std::wstring text = WindowTextOf(m_hWnd);
    const HDC dc = ::GetDC(m_hWnd);
    const HGDIOBJ oldFont = ::SelectObject(dc, m_font);
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_hWnd, dc);
    return extent;
}

CColorFontStatic& CColorFontStatic::SetBkColor(COLORREF colour)
{
    m_crBack = colour;
    if (m_hBackBrush != nullptr) {
        ::DeleteObject(m_hBackBrush);
    }
    m_hBackBrush = ::CreateSolidBrush(colour);
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetTextColor(COLORREF colour)
{
    m_crText = colour;
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetText(const std::wstring& text)
{
    if (m_hWnd != nullptr) {
        ::SetWindowTextW(m_hWnd, text.c_str());
        Redraw();
    }
    return *this;
}

CColorFontStatic& CColorFontStatic::SetBold(bool bold)
{
    m_lf.lfWeight = bold ? kBoldWeight : kNormalWeight;
    RebuildFont();
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetFontName(const std::wstring& faceName, BYTE charSet)
{
    ::lstrcpynW(m_lf.lfFaceName, faceName.c_str(), LF_FACESIZE);
    // lstrcpynW above keeps at most LF_FACESIZE - 1 characters of the face name and always ends
    // it.
    m_lf.lfCharSet = charSet;
    RebuildFont();
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetFontSize(int points)
{
    // The character height in screen pixels for that point size; the width follows the face.
    const HDC screen = ::GetDC(nullptr);
    const int pixelsPerInch = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // At 96 pixels per inch, 18 points gives MulDiv(18, 96, 72) = 24 and lfHeight -24; the
    // negative sign asks for a character height of 24 pixels, and abs keeps it negative even for a
    // negative point count.
    m_lf.lfHeight = -std::abs(::MulDiv(points, pixelsPerInch, kPointsPerInch));
    m_lf.lfWidth = 0;
    RebuildFont();
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetLogFont(const LOGFONTW& font)
{
    m_lf = font;
    RebuildFont();
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetBorder(bool border)
{
    if (m_hWnd == nullptr) {
        return *this;
    }
    LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    style = border ? (style | WS_BORDER) : (style & ~static_cast<LONG_PTR>(WS_BORDER));
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, style);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // SWP_FRAMECHANGED above makes the new style's frame take effect at once; without it the
    // window keeps drawing its old border.
    Redraw();
    return *this;
}

void CColorFontStatic::OnPaint()
{
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Refreshed at each paint, so Text() gives the text last drawn.
    m_strText = WindowTextOf(m_hWnd);

    const HDC memory = ::CreateCompatibleDC(dc);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
    // Each object selected into the memory DC is selected back out before the bitmap and DC are
    // deleted.
    const HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    const int oldMode = ::SetBkMode(memory, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(memory, m_crText);
    // DrawTextW below uses format 0: top-left, no word wrap, so text wider than the control is cut
    // at its edge.
    const HGDIOBJ oldFont = ::SelectObject(memory, m_font);
    ::FillRect(memory, &client, m_hBackBrush != nullptr ? m_hBackBrush : m_hFaceBrush);
    ::DrawTextW(memory, m_strText.c_str(), static_cast<int>(m_strText.size()), &client, 0);
    ::SelectObject(memory, oldFont);
    ::SetTextColor(memory, oldColour);
    ::SetBkMode(memory, oldMode);
    ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::EndPaint(m_hWnd, &paint);
}
