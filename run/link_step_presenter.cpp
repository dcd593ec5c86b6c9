/*
 * Shows the open and link steps of a run. A started OpeningPort clears the sheet's connected flag,
 * a started Linking shows the wait dialog, and an ended Linking sets the flag. A failure of either
 * step closes the dialog, clears the flag and, unless the run was cancelled, shows the matching
 * message.
 */
#include "run/link_step_presenter.h"

#include "text/catalogue.h"

void LinkStepPresenter::ShowMessage(const std::string& text, const std::string& caption)
{
    m_lastMessage = text;
    m_view.Message(text, caption);
}

void LinkStepPresenter::StepStarted(RunStep step, std::uint32_t)
{
    if (step == RunStep::OpeningPort) {
        m_sheet.connected = false;
    } else if (step == RunStep::Linking) {
        m_view.ShowWait();
    }
}

void LinkStepPresenter::StepEnded(RunStep step, std::uint32_t)
{
    if (step == RunStep::Linking) {
        m_sheet.connected = true;
    }
}

void LinkStepPresenter::StepFailed(const StepFailure& failure)
{
    // Failures of later steps are left to the pages' presenters.
    if (failure.step != RunStep::OpeningPort && failure.step != RunStep::Linking) {
        return;
    }
    m_view.CloseWait();
    m_sheet.connected = false;
    if (!failure.cancelled) {
        ShowMessage(failure.step == RunStep::OpeningPort ? Text(TextId::CannotOpenPort) : Text(TextId::CannotLink),
                    Text(TextId::ErrorCaption));
    }
}

void ShowSystemError(RunView& view, const std::string& systemText)
{
    view.Message(systemText, Text(TextId::SystemErrorCaption));
}

void LinkStepPresenter::LocalFileUnreadable(const std::string& systemText)
{
    ShowSystemError(m_view, systemText);
}
