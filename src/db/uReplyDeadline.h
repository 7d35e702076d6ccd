#pragma once
// A bound on the wait for a database server's reply to one statement, on the client.
//
// A server process that stops answering (stopped, hung, swapped out) keeps its connection open:
// the kernel of its machine still acknowledges what is sent and answers TCP keepalives, so
// libpq's blocking wait for the reply lasts for ever. While a statement runs, its wait is armed
// here; when the reply has not come within the bound, a watch thread shuts the connection's
// socket down, the client library's wait ends with a broken connection, and the statement's
// caller raises "no answer" and closes the connection, so that the session counts as lost.
// The same bound ends a statement that is still working on the server: the server notices the
// closed connection and stops it.
//
// MariaDB and MySQL connections are bounded by the client library itself
// (MYSQL_OPT_READ_TIMEOUT / MYSQL_OPT_WRITE_TIMEOUT, set when they connect).
//
// The bound is the installation setting DbReplyTimeoutSeconds of qvinstall.ini.

#include <QString>

#include <cstdint>

class QSqlDriver;

// The bound in seconds, as read when the last connection was made (the factory value before).
int DbReplyBoundSeconds();
// Reads the installation setting into the bound (connections call it when they open); a value
// that is not a whole number of at least 1 takes the factory value.
int ReadDbReplyBound();

// The failure raised for a statement that met the bound (it names the connection, so the loss
// rules of the session take it for a lost connection).
QString NoAnswerText(int seconds);

// While it lives, the wait on the socket fd is bounded by DbReplyBoundSeconds(). fd < 0 arms
// nothing.
class TReplyDeadline {
public:
    explicit TReplyDeadline(int fd);
    // The socket of a PostgreSQL connection of the Qt driver (nothing for other drivers or a
    // closed connection).
    explicit TReplyDeadline(const QSqlDriver* driver);
    ~TReplyDeadline();
    TReplyDeadline(const TReplyDeadline&) = delete;
    TReplyDeadline& operator=(const TReplyDeadline&) = delete;

    // Whether the bound was met (the socket is shut down); the wait is no longer armed after it.
    bool Fired();
    int Seconds() const { return FSeconds; }

private:
    std::uint64_t FTicket = 0;
    int FSeconds = 0;
    bool FFired = false;
};

// After a statement on driver failed: when its wait met the bound, the driver's connection is
// closed and ESqlError(NoAnswerText, "08006") raised; otherwise nothing happens.
void RaiseWhenNoAnswer(TReplyDeadline& wait, QSqlDriver* driver);
