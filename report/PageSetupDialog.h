#pragma once

#include "report/ReportTemplate.h"

#include <optional>

class QWidget;

// "Параметры страницы": the paper (A4, A5, A3, Letter), its orientation and
// the four margins, starting from the current page; nothing when cancelled.
std::optional<PageSetup> AskPageSetup(const PageSetup& current, QWidget* parent);
