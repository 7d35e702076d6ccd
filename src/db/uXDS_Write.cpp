// The dataset's write, find and delete routines, the parameter binding by position, the large
// columns and the stored procedures of the ADO, dbExpress and client-dataset backends. The
// constructor binds the slots to these routines already; until they are written each raises
// EDatabaseError naming itself.

#include "uXDS.h"

void TXDS::ainsert(const QString&) { NotBuilt("ainsert"); }
void TXDS::aupdate(const QString&, const QString&) { NotBuilt("aupdate"); }
bool TXDS::afind(const QString&, const QString&) { NotBuilt("afind"); }
void TXDS::adelete(const QString&, const QString&) { NotBuilt("adelete"); }
void TXDS::dinsert(const QString&) { NotBuilt("dinsert"); }
void TXDS::dupdate(const QString&, const QString&) { NotBuilt("dupdate"); }
bool TXDS::dfind(const QString&, const QString&) { NotBuilt("dfind"); }
void TXDS::ddelete(const QString&, const QString&) { NotBuilt("ddelete"); }
void TXDS::cinsert(const QString&) { NotBuilt("cinsert"); }
void TXDS::cupdate(const QString&, const QString&) { NotBuilt("cupdate"); }

void TXDS::AAssignParam(int, const QString&, const QString&) { NotBuilt("AAssignParam"); }
void TXDS::DAssignParam(int, const QString&, const QString&) { NotBuilt("DAssignParam"); }
void TXDS::CAssignParam(int, const QString&, const QString&) { NotBuilt("CAssignParam"); }

QString TXDS::AStoredProcExec(const QString&, const QString&, const QString&) { NotBuilt("AStoredProcExec"); }
QString TXDS::DStoredProcExec(const QString&, const QString&, const QString&) { NotBuilt("DStoredProcExec"); }

void TXDS::aReadMemo(const QString&, const QString&) { NotBuilt("aReadMemo"); }
void TXDS::aWriteMemo(const QString&, const QString&, const QString&, const QString&) { NotBuilt("aWriteMemo"); }
void TXDS::aReadBlob(const QString&, const QString&) { NotBuilt("aReadBlob"); }
void TXDS::aWriteBlob(const QString&, const QString&, const QString&, const QString&) { NotBuilt("aWriteBlob"); }
void TXDS::aReadStream(const QString&, const QString&, TStringStream&) { NotBuilt("aReadStream"); }
void TXDS::aWriteStream(const QString&, const QString&, const QString&, TStringStream&, bool)
{
    NotBuilt("aWriteStream");
}
void TXDS::dReadMemo(const QString&, const QString&) { NotBuilt("dReadMemo"); }
void TXDS::dWriteMemo(const QString&, const QString&, const QString&, const QString&) { NotBuilt("dWriteMemo"); }
void TXDS::dReadBlob(const QString&, const QString&) { NotBuilt("dReadBlob"); }
void TXDS::dWriteBlob(const QString&, const QString&, const QString&, const QString&) { NotBuilt("dWriteBlob"); }
void TXDS::dReadStream(const QString&, const QString&, TStringStream&) { NotBuilt("dReadStream"); }
void TXDS::dWriteStream(const QString&, const QString&, const QString&, TStringStream&, bool)
{
    NotBuilt("dWriteStream");
}
