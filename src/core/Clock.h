#pragma once

#include <QDate>
#include <functional>

namespace velmora {

// Today's date, replaceable so that reports made "before midnight and totalled
// after" are a plain test.
class Clock {
public:
    Clock() : today_([] { return QDate::currentDate(); }) {}
    explicit Clock(std::function<QDate()> today) : today_(std::move(today)) {}
    QDate today() const { return today_(); }
    void set(std::function<QDate()> today) { today_ = std::move(today); }
    void fix(QDate date) {
        today_ = [date] { return date; };
    }

private:
    std::function<QDate()> today_;
};

}  // namespace velmora
