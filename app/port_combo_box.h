#pragma once
#include <QComboBox>

#include <functional>
#include <utility>

// A drop-down list that tells its page just before the list opens, so the page can fill it anew.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void SetOnDropdown(std::function<void()> onDropdown) { m_onDropdown = std::move(onDropdown); }

    void showPopup() override
    {
        if (m_onDropdown) {
            m_onDropdown();
        }
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_onDropdown;
};
