#pragma once
#include <windows.h>

// The catalogue's words for a dialog made from its template (app_win32/dialog_texts.h).

// Puts a dialog's caption and its controls' words in the current language; called when the dialog
// or page initialises, before anything sets a text of its own.
void ApplyDialogTexts(HWND dialog, int templateId);
// A page's tab title in the current language, for its page record.
const wchar_t* PageTitle(int templateId);
