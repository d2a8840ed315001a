#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

namespace velmora {

class RecordSet;

// A text box bound to one field of the record set's current record: it shows the
// field whenever the current record changes or the box is re-read, and storing
// writes the box's text back into that field. An unbound box (empty field name)
// shows nothing new and stores nothing.
class BoundBox : public QObject {
    Q_OBJECT
public:
    BoundBox(QLineEdit* box, RecordSet& records);

    void setField(const QString& field);
    void unbind() { setField(QString()); }
    QString field() const { return field_; }
    bool isBound() const { return !field_.isEmpty(); }

    // Shows the field of the current record.
    void refresh();
    // Writes the box's text into the field of the current record when it differs
    // from what is stored. Fails (with *error) when the box is unbound, there is
    // no current record, or the file refuses the value.
    bool store(QString* error = nullptr);

private:
    QLineEdit* box_;
    RecordSet& records_;
    QString field_;
};

}  // namespace velmora
