#pragma once

#include <QList>
#include <QString>

#include "gradebook/Schema.h"

namespace velmora {

class MainWindow;

enum class NewBookKind { SingleSubject, AllSubjects };

// Asks for the new book's file name, creates the book with the given grade table
// (or, when the file exists, offers to open it instead), binds the main window to
// it and shows the roster wizard. Returns true when a book was bound.
bool createNewBook(MainWindow& window, const QList<FieldDef>& gradeFields, NewBookKind kind);

// Binds the main window to a book just created or chosen instead: the grid titled
// with caption, the kind, protection values, menus, window caption and status bar
// refreshed from the book as an opening would. False (after a message) when the
// file cannot be shown.
bool showNewBook(MainWindow& window, const QString& path, const QString& caption, NewBookKind kind);

}  // namespace velmora
