#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class RoomHost;

// The books of this exam's whole year group, for a year-group window: starting from
// the open book, or the books chosen last time while the program runs. Empty when
// the teacher cancels (Esc on the question or in the file dialog).
QStringList chooseYearGroupBooks(RoomHost& host, const QString& tip);

// Kept for the next year-group window once a run has taken them.
void rememberYearGroupBooks(RoomHost& host, const QStringList& books);

}  // namespace velmora
