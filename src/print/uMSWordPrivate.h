#pragma once
// The document state of a TMSWord: what an automation server's instance held (the active
// document, the clipboard, the search range), held here in the program's own layer.

#include "DocxDocument.h"
#include "uMSWord.h"

#include <QProcess>
#include <QTemporaryDir>

#include <QHash>

#include <memory>
#include <unordered_map>
#include <vector>

namespace uMSWord {

struct TMSWord::TState {
    bool held = false; // the "word processor" is held (wordapp assigned)
    std::unique_ptr<qvdocx::TDocxDocument> doc;    // the active document
    std::unique_ptr<qvdocx::TDocxDocument> tmpl;   // the template as opened
    std::shared_ptr<const pugi::xml_document> clip; // the clipboard: copied content
    // The template's content, copied once per opened template: each document made from it
    // starts with it on the clipboard.
    std::shared_ptr<const pugi::xml_document> tmplContent;
    qvdocx::TPos sel;                              // the search continues here
    qvdocx::TMatch found;                          // the text the last search found
    pugi::xml_node mytable;
    // Bulk printing keeps the accumulated document in memory and writes it at the points
    // where it is read: after the first record, before a preview and at the end.
    std::unique_ptr<qvdocx::TDocxDocument> bulk;
    QString bulkTarget;
    bool bulkDirty = false;
    int gridPages = 0; // page count when the last grid table started (with a page head); else 0
    // The heights of the grid table's rows as the auto-grow fill measured them, kept from one
    // page of the table to the next: the rows the fill has made are not measured again each
    // time the table runs onto another page. A row leaves it when the fill changes or removes
    // it, and all go when anything else changes the document.
    struct TRowHeights {
        pugi::xml_node table;
        qvdocx::TPageSetup page;
        std::unordered_map<const void*, double> height;
        void Clear()
        {
            table = {};
            height.clear();
        }
        void Forget(pugi::xml_node tr) { height.erase(tr.internal_object()); }
    } rowHeights;
    // An element of the story before which it holds no placeholder: set when a search from the
    // body's start found a grid field in it, kept while only the fill of that table has changed
    // the document since, so that the next search from the start may begin there. It is the
    // field's body element, or its table row when the fill left that row in place and put
    // nothing holding a "~" before it (`gridRow`, `gridRowClean`).
    pugi::xml_node cleanBefore;
    pugi::xml_node gridRow;
    bool gridRowClean = false;
    // The template's content as a bulk record writes it, cut at its placeholders (`names`, in
    // the order the fill reaches them): made at the job's second record when no placeholder is a
    // grid field; then a record is written by joining the fixed bytes and its values, without a
    // tree of its own. `tried`: made or found not to fit, for this job.
    struct TRecordForm {
        bool tried = false;
        bool made = false;
        qvdocx::TContentForm form;
        QStringList names;
        std::vector<QString> values;
    } recordForm;
    std::vector<std::unique_ptr<QProcess>> printing;
    std::unique_ptr<QTemporaryDir> temp; // files handed to soffice; kept until they are done
    // The field list FillFromParser made of the evaluator's variables on an empty list: a bulk
    // job fills the list from the same names once per record, so the next fill with the same
    // names and types takes the index as made and sets only the values.
    struct TParserFill {
        bool made = false;
        QStringList names; // the evaluator's variables and types it was made from
        QString types;
        std::vector<TFieldRec> recs; // the records without their values
        std::vector<int> recordOf;   // the record each variable sets
        QHash<std::pair<QString, int>, int> index;
        QHash<QString, int> rows;
        QStringList fnames;
        // The index, rows and names are lent to the field list of a record (not copied) and
        // given back by ClearFields without what that record added to them.
        bool lent = false;
        qsizetype lentNames = 0;
        // The records of the last list these variables made, given back by ClearFields in order.
        std::vector<std::unique_ptr<TFieldRec>> parked;
        // Per variable: whether its record is a number, and the last value it had with that
        // value without thousands separators (most variables keep their value from record to
        // record), for the separator and session it was made with.
        std::vector<char> numeric;
        std::vector<QString> lastValue, lastPlain;
        QString separator;
        const void* session = nullptr;
    } parserFill;
};

} // namespace uMSWord
