#pragma once
#include <QWidget>

class QLabel;

// The About tab (TextId::AboutPageTitle): one line with the program's name and file version.
class CAboutDlg : public QWidget {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QString VersionText() const;

private:
    QLabel* m_stcVersion;
};
