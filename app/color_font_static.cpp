#include "app/color_font_static.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

CColorFontStatic::CColorFontStatic(QWidget* parent)
    : QFrame(parent), m_crText(palette().color(QPalette::WindowText)), m_font(font())
{
    // Starts with the font of the window it sits in.
    setFrameShape(QFrame::NoFrame);
}

QColor CColorFontStatic::BackgroundColor() const
{
    return m_crBack.value_or(palette().color(QPalette::Button));
}

CColorFontStatic& CColorFontStatic::SetBkColor(const QColor& colour)
{
    m_crBack = colour;
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetTextColor(const QColor& colour)
{
    m_crText = colour;
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetText(const QString& text)
{
    m_strText = text;
    updateGeometry();
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetBold(bool bold)
{
    m_font.setWeight(bold ? QFont::Bold : QFont::Normal);  // 700 and 400
    updateGeometry();
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetFontName(const QString& faceName, unsigned char)
{
    m_font.setFamily(faceName);
    updateGeometry();
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetFontSize(int points)
{
    // Face and weight stay; only the size changes.
    m_font.setPointSize(points);
    updateGeometry();
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetLogFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    Redraw();
    return *this;
}

CColorFontStatic& CColorFontStatic::SetBorder(bool border)
{
    setFrameStyle(border ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    setLineWidth(1);
    Redraw();
    return *this;
}

QSize CColorFontStatic::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    const int frame = 2 * frameWidth();
    return metrics.size(0, m_strText) + QSize(frame, frame);
}

void CColorFontStatic::Redraw()
{
    // Painted right away, not at the next idle moment: the replug prompt changes while the
    // window's thread is otherwise quiet.
    repaint();
}

void CColorFontStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), BackgroundColor());
    painter.setFont(m_font);
    painter.setPen(m_crText);
    // Left and top aligned, no wrapping; line breaks in the text start new lines.
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignTop, m_strText);
    drawFrame(&painter);
}
