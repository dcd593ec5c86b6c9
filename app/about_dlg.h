#pragma once
#include <QWidget>

class QLabel;

// The "關於" tab: one line with the program's name and file version.
class CAboutDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "關於";

    explicit CAboutDlg(QWidget* parent = nullptr);
    QString VersionText() const;

private:
    QLabel* m_stcVersion;
};
