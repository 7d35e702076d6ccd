#pragma once
// The result lists of one import run: a line per file handled and per file that failed, each
// "<1-based position>. <file name without folder>". A caller that wants them creates one, hands
// it to the engine before the run and frees it afterwards.

#include <QString>

#include <memory>

class TStringList;

class TNevraCloudObj {
public:
    TNevraCloudObj();
    ~TNevraCloudObj();
    TNevraCloudObj(const TNevraCloudObj&) = delete;
    TNevraCloudObj& operator=(const TNevraCloudObj&) = delete;

    void AddtoSuccessList(const QString& str);
    void AddtoFailedList(const QString& str);

    std::unique_ptr<TStringList> SuccessList;
    std::unique_ptr<TStringList> FailedList;
};
