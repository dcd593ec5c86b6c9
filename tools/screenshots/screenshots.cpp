/*
 * Saves PNG pictures of widgets into the folder named by VEK_SCREENSHOT_DIR. Every entry point
 * does nothing when that variable is unset or empty. Save grabs a window at once. SaveWhenShown
 * waits on a timer tied to the box, then draws the window with the box over its centre.
 */
#include "tools/screenshots/screenshots.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace screenshots {

namespace {

constexpr const char* kDirVariable = "VEK_SCREENSHOT_DIR";
// Long enough for the box to be laid out and painted.
constexpr int kSettleMs = 300;

QString Folder()
{
    return qEnvironmentVariable(kDirVariable);
}

void Write(const QPixmap& picture, const char* name)
{
    const QString path = QDir(Folder()).filePath(name);
    // A failure is only reported on stderr; callers get no result.
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "VekUtility: cannot save %s\n", path.toLocal8Bit().constData());
    }
}

}  // namespace

bool Enabled()
{
    return !Folder().isEmpty();
}

void Save(QWidget* window, const char* name)
{
    if (Enabled() && window != nullptr) {
        Write(window->grab(), name);
    }
}

void SaveWhenShown(QWidget* window, QWidget* box, const char* name)
{
    if (!Enabled() || window == nullptr || box == nullptr) {
        return;
    }
    QPointer<QWidget> under(window);
    // With the box as context, the timer is dropped if the box goes away first. The window is
    // checked through its QPointer.
    QTimer::singleShot(kSettleMs, box, [under, box, name] {
        if (under.isNull()) {
            return;
        }
        const QPixmap back = under->grab();
        const QPixmap front = box->grab();
        // The canvas is as large as the bigger of the two pictures in each direction; dark gray
        // shows wherever the window does not cover it.
        QPixmap picture(back.size().expandedTo(front.size()));
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, back);
        // Centred: a 300 x 150 box over an 800 x 600 window lands at (250, 225).
        painter.drawPixmap((picture.width() - front.width()) / 2, (picture.height() - front.height()) / 2, front);
        painter.setPen(Qt::black);
        // The one-pixel frame is one pixel smaller in each direction, so it stays on the box's own
        // pixels.
        painter.drawRect(QRect((picture.width() - front.width()) / 2, (picture.height() - front.height()) / 2,
                               front.width() - 1, front.height() - 1));
        painter.end();
        Write(picture, name);
    });
}

}  // namespace screenshots
