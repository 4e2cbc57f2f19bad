#pragma once

#include <functional>

class TToolWindow;

// Shows a monitoring window after its first reading, also when that reading fails, so that the
// window can be closed again (its launcher stays disabled while it exists); the failure then
// goes on to the application's handler.
void showAfterReading(TToolWindow *form, const std::function<void()> &reading);
