#pragma once
// The statements that keep an upgrade run whole where one transaction cannot: the journal
// qvupgradejournal (one row per catalogue row, default-structure folder and patch file, with when
// it started, when it was done and the message a guard absorbed) that lets a run after a failed
// or killed one skip what is done and repeat the item cut off. A session lock of the database
// layer (TSessionLock) keeps a second upgrade of the same application out.
//
// Where DDL commits (MariaDB/MySQL, Oracle) and where the definition rewrite commits per
// definition (MS SQL), the settings-row lock ends early: there the session lock is taken before
// anything changes and each journal row is committed as its item starts and ends. On PostgreSQL
// the run holds one transaction; the journal lies inside it and no session lock is needed.

#include "uDbKind.h"

#include <QString>

struct TUpgradeJournalSql {
    // Whether the run takes the session lock (TSessionLock, uSessionLock.h) and commits its
    // journal item by item.
    static bool SessionLocked(TDbKind kind);
    // Makes the journal when it is missing; empty for a kind without one.
    static QString Create(TDbKind kind);
    // Bound :p1, the item: its column v counts the rows of the item that are done.
    static QString DoneCount();
    // Bound :p1, the item: its column v counts the rows of the item started and not done, which
    // a run cut off inside the item leaves.
    static QString CutCount();
    // Bound :p1 (item): the row of an earlier start goes.
    static QString ForgetItem();
    // Bound :p1 (item), :p2 (start time).
    static QString StartItem();
    // Bound :p1 (end time), :p2 (message), :p3 (item).
    static QString EndItem();
    // Run once the version is written: the next upgrade starts from the new version.
    static QString Clear();
};
