#pragma once
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

#include <optional>

// A text line drawn in a colour, font, size and weight of the program's choosing, on a background
// colour of its own. Each setter repaints at once and returns the control, so calls chain:
//   prompt.SetText("...").SetTextColor(QColor(0, 127, 0)).SetFontSize(18);
// Painting goes through the widget's back buffer, so repainting on every setter never flickers.
class CColorFontStatic : public QFrame {
    Q_OBJECT
public:
    explicit CColorFontStatic(QWidget* parent = nullptr);

    CColorFontStatic& SetBkColor(const QColor& colour);
    CColorFontStatic& SetTextColor(const QColor& colour);
    CColorFontStatic& SetText(const QString& text);
    CColorFontStatic& SetBold(bool bold);
    // The character set of the platform's font description has no meaning here; it is accepted
    // and ignored so that callers read the same.
    CColorFontStatic& SetFontName(const QString& faceName, unsigned char charSet = 0);
    CColorFontStatic& SetFontSize(int points);
    // Replaces the whole font description.
    CColorFontStatic& SetLogFont(const QFont& font);
    CColorFontStatic& SetBorder(bool border);

    QString Text() const { return m_strText; }
    QColor TextColor() const { return m_crText; }
    // The colour the background is painted in: the one set, else the button face.
    QColor BackgroundColor() const;
    QFont DrawFont() const { return m_font; }
    bool HasBorder() const { return frameShape() != QFrame::NoFrame; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Redraw();

    QString m_strText;
    QColor m_crText;
    std::optional<QColor> m_crBack;
    QFont m_font;
};
