#pragma once
// Exceptions of the engine: every failure is raised with a plain message text that the catching
// routine keeps, logs and shows.

#include <QString>
#include <QByteArray>
#include <exception>

class EQvError : public std::exception {
public:
    explicit EQvError(QString message);
    ~EQvError() override;

    const QString& Message() const noexcept { return FMessage; }
    // The message as UTF-8, for code that only sees std::exception.
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// The text of a caught failure: an engine error's message, another exception's what() as UTF-8.
QString ErrorMessage(const std::exception& e);

// A failure reported by a database server or the database layer.
class EDatabaseError : public EQvError {
public:
    using EQvError::EQvError;
};

// A text that does not convert to a number, date or other value.
class EConvertError : public EQvError {
public:
    using EQvError::EQvError;
};

// A deliberate, silent stop of the current command: callers catch it without showing a message.
class EAbort : public EQvError {
public:
    explicit EAbort(QString message = QStringLiteral("Operation aborted"));
};
