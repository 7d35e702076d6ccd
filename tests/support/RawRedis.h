#pragma once
// A Redis connection of a test's own (hiredis), to look at and prepare the test server beside the
// code under test.

#include "TestServers.h"

#include <hiredis/hiredis.h>

#include <QByteArray>
#include <QList>
#include <QSet>

#include <stdexcept>
#include <string>
#include <vector>

class RawRedis {
private:
    template <typename F>
    auto Run(const QList<QByteArray>& args, F take)
    {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const QByteArray& a : args) {
            argv.push_back(a.constData());
            lens.push_back(size_t(a.size()));
        }
        auto* r = static_cast<redisReply*>(redisCommandArgv(FContext, int(argv.size()), argv.data(), lens.data()));
        if (!r)
            throw std::runtime_error("raw Redis command failed");
        if (r->type == REDIS_REPLY_ERROR) {
            const std::string msg(r->str, r->len);
            freeReplyObject(r);
            throw std::runtime_error(msg);
        }
        auto result = take(r);
        freeReplyObject(r);
        return result;
    }

public:
    explicit RawRedis(const TestServer& s)
    {
        FContext = redisConnect(s.Host.toUtf8().constData(), s.Port);
        if (!FContext || FContext->err)
            throw std::runtime_error("raw Redis connection failed");
        if (!s.Password.isEmpty())
            Command({"AUTH", s.Password.toUtf8()});
    }
    ~RawRedis() { redisFree(FContext); }
    RawRedis(const RawRedis&) = delete;
    RawRedis& operator=(const RawRedis&) = delete;

    // The reply as integer, or as text for a string reply; raises on an error reply.
    long long Integer(const QList<QByteArray>& args) { return Run(args, [](redisReply* r) { return r->integer; }); }
    QByteArray String(const QList<QByteArray>& args)
    {
        return Run(args, [](redisReply* r) {
            return r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ? QByteArray(r->str, qsizetype(r->len))
                                                                                : QByteArray();
        });
    }
    void Command(const QList<QByteArray>& args) { String(args); }
    // The reply: a string or status as text, an integer as its digits, nil as "(nil)"; raises on
    // an error reply.
    QByteArray Text(const QList<QByteArray>& args)
    {
        return Run(args, [](redisReply* r) {
            if (r->type == REDIS_REPLY_INTEGER)
                return QByteArray::number(r->integer);
            if (r->type == REDIS_REPLY_NIL)
                return QByteArray("(nil)");
            return r->str ? QByteArray(r->str, qsizetype(r->len)) : QByteArray();
        });
    }
    QSet<QByteArray> Keys(const QByteArray& pattern)
    {
        return Run({"KEYS", pattern}, [](redisReply* r) {
            QSet<QByteArray> keys;
            for (size_t i = 0; i < r->elements; ++i)
                keys.insert(QByteArray(r->element[i]->str, qsizetype(r->element[i]->len)));
            return keys;
        });
    }

private:
    redisContext* FContext = nullptr;
};
