// The local-dataset and remote-service backend of the dataset: the routines that serve a
// connection without a driver of its own (local datasets, remote login). The constructor binds
// the slots to these routines already; until they are written each raises EDatabaseError naming
// itself.

#include "uXDS.h"

void TXDS::ropen() { NotBuilt("ropen"); }
void TXDS::rexec() { NotBuilt("rexec"); }
void TXDS::rinsert(const QString&) { NotBuilt("rinsert"); }
void TXDS::rupdate(const QString&, const QString&) { NotBuilt("rupdate"); }
bool TXDS::rfind(const QString&, const QString&) { NotBuilt("rfind"); }
void TXDS::rdelete(const QString&, const QString&) { NotBuilt("rdelete"); }
void TXDS::RAssignParam(int, const QString&, const QString&) { NotBuilt("RAssignParam"); }
void TXDS::rReadMemo(const QString&, const QString&) { NotBuilt("rReadMemo"); }
void TXDS::rWriteMemo(const QString&, const QString&, const QString&, const QString&) { NotBuilt("rWriteMemo"); }
void TXDS::rReadBlob(const QString&, const QString&) { NotBuilt("rReadBlob"); }
void TXDS::rWriteBlob(const QString&, const QString&, const QString&, const QString&) { NotBuilt("rWriteBlob"); }
void TXDS::rReadStream(const QString&, const QString&, TStringStream&) { NotBuilt("rReadStream"); }
void TXDS::rWriteStream(const QString&, const QString&, const QString&, TStringStream&, bool)
{
    NotBuilt("rWriteStream");
}
