#pragma once

#include <QList>
#include <functional>

#include "outputs/Charts.h"
#include "outputs/PrintSource.h"

class QHBoxLayout;
class QToolBar;

namespace velmora {

// The 图表 and 打印/PDF commands of a report window, made for it by the room host
// (RoomHost::addReportButtons). The window says what it shows: its charts and its
// print source, asked for at the moment of the command.
class ReportButtons {
public:
    using Charts = std::function<QList<ChartPlan>()>;
    using Source = std::function<PrintSource()>;
    virtual ~ReportButtons() = default;

    // As tool buttons at the end of a report window's toolbar; the toolbar's own
    // actions (the described buttons) stay as they are.
    virtual void addToToolbar(QToolBar* toolbar) = 0;
    // As push buttons in a row of buttons, from position index on.
    virtual void addToRow(QHBoxLayout* row, int index) = 0;
};

}  // namespace velmora
