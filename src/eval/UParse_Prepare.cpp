// Prepared expressions: scanned and converted once, computed by handle with the variables'
// current values.

#include "UParse.h"

#include "UParseNumbers.h"
#include "UParseOperate.h"

#include "TextUtils.h"
#include "uGeneralFunctions.h"

#include <cmath>

namespace {

const QString kEmptyMark = QStringLiteral("~e~");
const QString kCallPrefix = QStringLiteral("_xcall");

bool IsBlank(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 32)
            return false;
    return true;
}

} // namespace

void TEVAL::StorePrepList(PFunctions Call)
{
    auto entry = std::make_unique<TPrep>();
    entry->num = Prepnum;
    entry->pIndex = -1;
    entry->FCall = nullptr;
    entry->HasList = true;
    entry->Code.reserve(Cpf.size());
    for (const TToken& tok : Cpf) {
        TPrepToken code;
        QString text = tok.Text;
        QChar kind;
        if (tok.Literal) {
            if (text.startsWith(QLatin1String("_c_")))
                text.remove(0, 3);
            kind = u'c';
            code.Kind = TPrepToken::tkLiteral;
            code.Type = u'c';
            code.Text = text;
        } else if (tok.VarIndex >= 0) {
            if (text.startsWith(QLatin1String("_v_")))
                text.remove(0, 3);
            kind = u'v';
            code.Kind = TPrepToken::tkVariable;
            code.Index = tok.VarIndex;
        } else if (!tok.Operand && text.size() == 1 && Operators.contains(text[0])) {
            kind = u'o';
            code.Kind = TPrepToken::tkOperator;
            code.Op = text[0];
        } else {
            kind = u'u';
            code.Kind = TPrepToken::tkOther;
            code.Type = tok.Type;
            code.Text = text;
        }
        entry->ExprList.append(text);
        entry->ExprTypeList.append(QString(tok.Type));
        entry->TypeString.append(kind);
        entry->Code.push_back(std::move(code));
    }
    entry->OrgList = entry->ExprList;
    if (Call) {
        entry->pIndex = Call->FParamIndex;
        entry->FCall = Call;
    }
    FPrepList.push_back(std::move(entry));
}

// Finds the call results among the tokens: in each list of the handle, the first token
// "_xcall" + k after the call entry at position k takes that call's result.
void TEVAL::CompilePrepared(int Handle)
{
    const int count = int(FPrepList.size());
    {
        TPrep& first = *FPrepList[std::size_t(Handle)];
        first.Alone = first.HasList && !first.FCall && Handle + 1 == count;
    }
    for (int pos = Handle; pos < count && FPrepList[std::size_t(pos)]->num == Handle; ++pos) {
        TPrep& entry = *FPrepList[std::size_t(pos)];
        if (!entry.HasList)
            continue;
        std::vector<int> claimed;
        for (TPrepToken& tok : entry.Code) {
            if (tok.Kind != TPrepToken::tkOther || !tok.Text.startsWith(kCallPrefix))
                continue;
            bool ok = false;
            const int k = tok.Text.mid(kCallPrefix.size()).toInt(&ok);
            if (!ok || k < Handle || k >= pos || FPrepList[std::size_t(k)]->HasList)
                continue;
            if (std::find(claimed.begin(), claimed.end(), k) != claimed.end())
                continue;
            claimed.push_back(k);
            tok.Kind = TPrepToken::tkCallResult;
            tok.Index = k;
        }
    }
}

// A name that was not a variable when the expression was prepared is bound, for good, as soon
// as a variable of that name exists.
void TEVAL::RebindPrepared(int Handle)
{
    const int count = int(FPrepList.size());
    for (int pos = Handle; pos < count && FPrepList[std::size_t(pos)]->num == Handle; ++pos) {
        TPrep& entry = *FPrepList[std::size_t(pos)];
        if (!entry.HasList)
            continue;
        for (int i = 0; i < int(entry.Code.size()); ++i) {
            TPrepToken& tok = entry.Code[std::size_t(i)];
            if (tok.Kind != TPrepToken::tkOther)
                continue;
            const int index = VarIndex(tok.Text);
            if (index < 0)
                continue;
            tok.Kind = TPrepToken::tkVariable;
            tok.Index = index;
            tok.Text.clear();
            entry.ExprList[i] = QString::number(index);
            entry.OrgList[i] = entry.ExprList[i];
            entry.TypeString[i] = u'v';
            entry.ExprTypeList[i] = QString(FVarTypeStr[index]);
        }
    }
}

int TEVAL::Prepare(const QString& Expr)
{
    CallType = u'p';
    Prepnum = int(FPrepList.size());
    const int handle = Prepnum;
    bool ok = false;
    try {
        ok = Evaluate(Expr);
    } catch (...) {
        CallType = u'n';
        FPrepList.resize(std::size_t(handle));
        throw;
    }
    CallType = u'n';
    if (!ok || int(FPrepList.size()) == handle) {
        // What a failed scan stored is of no use, and a handle to it would be the handle of the
        // next expression prepared.
        FPrepList.resize(std::size_t(handle));
        return -1;
    }
    CompilePrepared(handle);
    if (FPrepBoundGeneration.size() < FPrepList.size())
        FPrepBoundGeneration.resize(FPrepList.size(), 0);
    FPrepBoundGeneration[std::size_t(handle)] = FVarGeneration;
    return handle;
}

inline bool TEVAL::VarNumber(std::size_t index, const QString& text, double& number)
{
    TVarNumber& known = FVarNumbers[index];
    if (known.Data != text.constData() || known.Size != text.size() || known.Separator != FDecimalSeparator) {
        double v = 0;
        if (!qveval::ParsePlainNumber(text, FDecimalSeparator, v))
            return false;
        known.Data = text.constData();
        known.Size = text.size();
        known.Separator = FDecimalSeparator;
        known.Num = v;
    }
    number = known.Num;
    return true;
}

bool TEVAL::PlainValue(TOperand& O, double& Number)
{
    if (!FNumbersPlain)
        return false;
    if (!O.HasText) {
        // A computed number; its text reads back as the value rounded to its 15 digits.
        const double x = O.Num;
        if (O.NumKind == TOperand::nkGeneral ? !(std::fabs(x) < 1e308)
                                             : !(std::isfinite(x) && qveval::MaskKeepsValue(x)))
            return false;
        Number = qveval::GeneralNumberValue(x);
        return true;
    }
    if (O.NumKnown) {
        Number = O.Num;
        return true;
    }
    if (!O.Ref || O.VarIndex < 0)
        return false;
    return VarNumber(std::size_t(O.VarIndex), *O.Ref, Number);
}

bool TEVAL::FindNumberLane(TPrep& Entry)
{
    using TOperandRef = TPrep::TLaneOperand;
    using TOp = TPrep::TLaneOp;
    Entry.LaneGeneration = FVarGeneration;
    Entry.LaneSeparator = FDecimalSeparator;
    Entry.Lane.clear();
    // The operation type is the type of the last typed operand before the operator, the same
    // on every run for the same variables: each operator must be numeric.
    QChar opType = u's';
    // The operands not yet taken by an operator, as the postfix run would stack them; the value
    // of an operation stands as a stack operand (the values an operation reads from the stack
    // are always the last ones pushed, so a run keeps them on a plain stack).
    std::vector<TOperandRef> pending;
    bool lane = !Entry.Code.empty();
    for (const TPrepToken& tok : Entry.Code) {
        if (!lane)
            break;
        QChar type;
        TOperandRef operand;
        switch (tok.Kind) {
        case TPrepToken::tkOperator: {
            lane = pending.size() > 1 && opType == u'n'
                   && (tok.Op == u'+' || tok.Op == u'-' || tok.Op == u'*' || tok.Op == u'/');
            if (!lane)
                break;
            TOp op;
            op.Kind = tok.Op == u'+'   ? TOp::lsAdd
                      : tok.Op == u'-' ? TOp::lsSub
                      : tok.Op == u'*' ? TOp::lsMul
                                       : TOp::lsDiv;
            op.Right = pending.back();
            pending.pop_back();
            op.Left = pending.back();
            pending.back() = TOperandRef{TOperandRef::loStack, -1, 0};
            Entry.Lane.push_back(op);
            continue;
        }
        case TPrepToken::tkVariable:
            lane = tok.Index < int(ValueList.size());
            type = lane ? FVarTypeStr.at(tok.Index) : QChar(u'c');
            lane = lane && (type == u'n' || type == u'v');
            operand.Kind = TOperandRef::loVariable;
            operand.Index = tok.Index;
            break;
        case TPrepToken::tkCallResult:
            type = tok.Type;
            operand.Kind = TOperandRef::loCallResult;
            operand.Index = tok.Index;
            break;
        case TPrepToken::tkOther:
            if (tok.NumSeparator != FDecimalSeparator) {
                tok.NumSeparator = FDecimalSeparator;
                tok.IsNumber = qveval::ParsePlainNumber(tok.Text, FDecimalSeparator, tok.Num);
            }
            lane = tok.IsNumber;
            type = tok.Type;
            operand.Kind = TOperandRef::loNumber;
            operand.Num = tok.Num;
            break;
        default:
            lane = false;
            type = u'c';
            break;
        }
        pending.push_back(operand);
        if (type != u'v')
            opType = type;
    }
    // One value left, made by an operator (the last token).
    Entry.NumberLane = lane && pending.size() == 1 && Entry.Code.back().Kind == TPrepToken::tkOperator;
    if (!Entry.NumberLane)
        Entry.Lane.clear();
    // A run keeps at most one value per operation on the stack.
    else if (FLaneStack.size() < Entry.Lane.size())
        FLaneStack.resize(Entry.Lane.size());
    return Entry.NumberLane;
}

// One operator of a number list on its two operands: x is the result, general whether it is
// formatted by the general number rule (+ and -) or by the product's and quotient's. False for a
// divisor of 0, whose text is "0", which the general run gives.
static inline bool ApplyLaneOperator(TPrep::TLaneOp::TKind kind, double a, double b, double& x, bool& general)
{
    using TOp = TPrep::TLaneOp;
    general = kind == TOp::lsAdd || kind == TOp::lsSub;
    switch (kind) {
    case TOp::lsAdd: x = a + b; return true;
    case TOp::lsSub: x = a - b; return true;
    case TOp::lsMul: x = a * b; return true;
    default:
        if (b == 0)
            return false;
        x = a / b;
        return true;
    }
}

// KeepsNumber(General, x), then Value := GeneralNumberValue(x). An amount (below 10^7, of at
// most 8 decimals) is its own value, and kept unless it is a product's or quotient's below the
// mask's reach.
inline bool TEVAL::LaneValue(bool General, double x, double& Value) const
{
    const double a = x < 0 ? -x : x;
    if (a < 1e7 && a != 0) {
        constexpr double kTwo52 = 4503599627370496.0;
        const double t = (a * 1e8 + kTwo52) - kTwo52;
        if (t / 1e8 == a) {
            if (!General && a < 1e-5)
                return false;
            Value = x;
            return true;
        }
    }
    if (!KeepsNumber(General, x))
        return false;
    Value = qveval::GeneralNumberValue(x);
    return true;
}

inline bool TEVAL::LaneOperand(const TPrep::TLaneOperand& O, int Handle, double*& Top, double& V)
{
    using TOperandRef = TPrep::TLaneOperand;
    switch (O.Kind) {
    case TOperandRef::loStack:
        V = *--Top;
        return true;
    case TOperandRef::loVariable:
        // A plain number text only (never a blank one or "null"), read once for as long as it
        // stays the same string, as the operators read it.
        return VarNumber(std::size_t(O.Index), ValueList.at(O.Index), V);
    case TOperandRef::loCallResult: {
        const std::size_t k = std::size_t(O.Index - Handle);
        if (!FCallNumeric[k])
            return false;
        V = FCallNumbers[k];
        return true;
    }
    default:
        V = O.Num;
        return true;
    }
}

bool TEVAL::RunNumberList(TPrep& Entry, int Handle, QString& Out, double* Number, bool* NumberKnown)
{
    using TOp = TPrep::TLaneOp;
    // (The stack has room for every lane: see FindNumberLane.)
    double* top = FLaneStack.data(); // one past the topmost value
    const TOp* op = Entry.Lane.data();
    const TOp* const resultOp = &Entry.Lane.back(); // the operator that gives the result
    double a, b, x;
    bool general;
    for (;; ++op) {
        // (The right operand is the later one on the stack.)
        if (!LaneOperand(op->Right, Handle, top, b) || !LaneOperand(op->Left, Handle, top, a)
            || !ApplyLaneOperator(op->Kind, a, b, x, general))
            return false;
        if (op == resultOp)
            break;
        // The next operator reads the value this one's text would read back as.
        if (!LaneValue(general, x, *top))
            return false;
        ++top;
    }
    // The result, formatted from its value as the operator would format it.
    ExpressionType = u'n';
    if (Number) {
        *NumberKnown = KeepsNumber(general, x);
        if (*NumberKnown)
            *Number = qveval::GeneralNumberValue(x);
    }
    if (general)
        qveval::GeneralNumberText(x, *FFormat, Out);
    else
        qveval::MaskNumberText(x, *FFormat, Out);
    return true;
}

void TEVAL::RunPrepList(TPrep& Entry, std::vector<QString>& CallResults, int Handle, QString& Out, double* Number,
                        bool* NumberKnown, bool LaneTried)
{
    const bool trace = TraceOn();
    // (A secret variable takes the general run, which notes that it was read.)
    if (FNumbersPlain && !LaneTried && !trace && FSecretVars.isEmpty() && IsNumberLane(Entry)
        && RunNumberList(Entry, Handle, Out, Number, NumberKnown))
        return;
    // The variables of an argument list of a call whose arguments are secrets are not traced.
    const bool maskVars = trace && Entry.FCall && (Entry.FCall->SecretArgs || Entry.FCall->InSecretArgs);
    // The operands live in slots kept from one run to the next: a run constructs, moves and
    // destroys no operand, it only resets the slot it pushes.
    std::vector<TOperand>& stack = FPrepStack;
    if (stack.size() < Entry.Code.size())
        stack.resize(Entry.Code.size());
    std::size_t depth = 0;
    QChar opType = u's';
    QChar lastSubstituted;
    bool operated = false;
    const TPrepToken* last = Entry.Code.empty() ? nullptr : &Entry.Code.back();
    for (const TPrepToken& tok : Entry.Code) {
        if (tok.Kind == TPrepToken::tkOperator) {
            if (depth > 1) {
                // Arithmetic on numbers is done here; everything else by Operate.
                if (opType != u'n'
                    || !OperateKnownNumbers(tok.Op.unicode(), stack[depth - 2], stack[depth - 1], &tok == last))
                    Operate(tok.Op, stack[depth - 2], stack[depth - 1], opType, &tok == last);
                --depth;
            } else {
                if (depth == 0)
                    throw EQvError(QStringLiteral("List index out of bounds (-1)"));
                // One operand: the other one is empty.
                TOperand right;
                Operate(tok.Op, stack[0], right, opType, &tok == last);
            }
            operated = true;
            continue;
        }
        TOperand& o = stack[depth++];
        o.Num = 0;
        o.NumKind = TOperand::nkText;
        o.HasText = true;
        o.VarIndex = -1;
        o.NumKnown = false;
        o.Ref = nullptr;
        switch (tok.Kind) {
        case TPrepToken::tkLiteral:
            // Texts of the list are read in place, as variables' values are.
            o.Ref = &tok.Text;
            opType = u'c';
            lastSubstituted = u'c';
            break;
        case TPrepToken::tkVariable: {
            if (tok.Index >= int(ValueList.size()))
                throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(tok.Index));
            const QString& value = ValueList.at(tok.Index);
            const QChar type = FVarTypeStr.at(tok.Index);
            const bool blank = value.isEmpty() || value.front().unicode() <= 32 || value.back().unicode() <= 32
                               ? IsBlank(value)
                               : false;
            if (blank) {
                o.Ref = &kEmptyMark;
            } else {
                // (The slot's own text is unused while Ref is set; its storage is kept.)
                o.Ref = &value;
                // A number already read from this very text is taken along.
                const TVarNumber& known = FVarNumbers[std::size_t(tok.Index)];
                if (FNumbersPlain && known.Data == value.constData() && known.Size == value.size()
                    && known.Separator == FDecimalSeparator) {
                    o.Num = known.Num;
                    o.NumKnown = true;
                }
            }
            o.VarIndex = tok.Index;
            if (type != u'v')
                opType = type;
            lastSubstituted = type;
            const bool secret = !FSecretVars.isEmpty() && FSecretVars.contains(tok.Index);
            if (secret)
                NoteSecret(value);
            if (trace)
                Trace(QStringLiteral("   ") + FVarlist[tok.Index] + QStringLiteral(" = ")
                      + (secret || maskVars ? SecretMask() : value));
            break;
        }
        case TPrepToken::tkCallResult:
            if (FCallNumeric[std::size_t(tok.Index - Handle)]) {
                o.Num = FCallNumbers[std::size_t(tok.Index - Handle)];
                o.NumKind = TOperand::nkGeneral;
                o.HasText = false;
            } else {
                o.Text = CallResults[std::size_t(tok.Index - Handle)];
            }
            if (tok.Type != u'v')
                opType = tok.Type;
            break;
        default:
            o.Ref = &tok.Text;
            if (tok.Type != u'v')
                opType = tok.Type;
            if (FNumbersPlain) {
                if (tok.NumSeparator != FDecimalSeparator) {
                    tok.NumSeparator = FDecimalSeparator;
                    tok.IsNumber = qveval::ParsePlainNumber(tok.Text, FDecimalSeparator, tok.Num);
                }
                if (tok.IsNumber) {
                    o.Num = tok.Num;
                    o.NumKnown = true;
                }
            }
            break;
        }
    }
    // All substitutions of a list come before its operations, so an operation has the last word
    // on the type of the value.
    if (!operated && !lastSubstituted.isNull())
        ExpressionType = lastSubstituted;
    if (depth == 1) {
        if (Number)
            *NumberKnown = PlainValue(stack[0], *Number);
        StoreText(stack[0], Out);
    } else {
        Out = QString();
    }
}

inline bool TEVAL::NumbersPlainNow(QChar Dec)
{
    // The kept copy shares the setting's storage, so a setting changed since (in place or not)
    // no longer does: the same storage is the same text.
    const QString& t = gf->LocThousandSeparator;
    if (Dec == FPlainDecimal && t.constData() == FPlainThousands.constData() && t.size() == FPlainThousands.size())
        return FPlainAnswer;
    FPlainAnswer = NumbersPlain(Dec);
    FPlainThousands = t;
    FPlainDecimal = Dec;
    return FPlainAnswer;
}

bool TEVAL::EvalPrepared(int handle)
{
    const int count = int(FPrepList.size());
    // An expression of one list of arithmetic on numbers (no calls), bound to the variables as
    // they are, is computed on doubles, its text written into the storage of the last result,
    // as the general run below would compute it. Nothing else runs meanwhile, so nothing can
    // read Value before the result is in it; when the list cannot be computed so (an operand
    // that is not a number, a divisor of 0), Value is untouched and the general run takes over.
    bool laneTried = false;
    if (handle >= 0 && handle < count) {
        TPrep& first = *FPrepList[std::size_t(handle)];
        const QChar dec = FFormat->DecimalSeparator;
        // (A list's lane is found only after its handle was bound, so a lane of the current
        // variables is that of a handle bound to them.)
        if (first.Alone && first.LaneGeneration == FVarGeneration && first.LaneSeparator == dec && first.NumberLane
            && FSecretVars.isEmpty() && NumbersPlainNow(dec) && !TraceOn()) {
            DynamicCompute = false;
            FSecretInEvaluation = false;
            if (!FSecretTexts.isEmpty())
                FSecretTexts.clear();
            FDecimalSeparator = dec;
            FNumbersPlain = true;
            // (Nothing in a number list reads the mode, which ends as "n".)
            if (RunNumberList(first, handle, Value, nullptr, nullptr)) {
                CallType = u'n';
                return true;
            }
            laneTried = true;
        }
    }
    return EvalPreparedLists(handle, laneTried);
}

bool TEVAL::EvalPreparedLists(int handle, bool laneTried)
{
    const int count = int(FPrepList.size());
    // The text of the last result is kept aside (Value is empty meanwhile, as before): a number
    // result is written into its storage.
    QString spare = std::move(Value);
    Value = QString();
    if (handle == -1)
        return false;
    if (handle < 0 || handle >= count || FPrepList[std::size_t(handle)]->num != handle)
        return true;

    CallType = u'e';
    DynamicCompute = false;
    FSecretInEvaluation = false;
    FSecretTexts.clear();
    // As for Evaluate, a result without typed operands is untyped, not of the type left behind
    // by the evaluation before.
    ExpressionType = u'v';
    FDecimalSeparator = FFormat->DecimalSeparator;
    FNumbersPlain = NumbersPlainNow(FDecimalSeparator);
    QString running;
    try {
        if (FPrepBoundGeneration[std::size_t(handle)] != FVarGeneration) {
            RebindPrepared(handle);
            FPrepBoundGeneration[std::size_t(handle)] = FVarGeneration;
        }
        TPrep& first = *FPrepList[std::size_t(handle)];
        if (!laneTried && FNumbersPlain && first.Alone && IsNumberLane(first) && !TraceOn() && FSecretVars.isEmpty()) {
            if (RunNumberList(first, handle, spare, nullptr, nullptr)) {
                CallType = u'n';
                Value = std::move(spare);
                return true;
            }
            laneTried = true;
        }
        int last = handle;
        while (last < count && FPrepList[std::size_t(last)]->num == handle)
            ++last;
        std::vector<QString>& results = FCallResults;
        if (int(results.size()) < last - handle) {
            results.resize(std::size_t(last - handle));
            FCallNumbers.resize(results.size());
            FCallNumeric.resize(results.size());
        }
        // The number of the argument list just run, when its text is a plain number.
        const TFunctions* argCall = nullptr;
        bool argKnown = false;
        double argNumber = 0;
        for (int pos = handle; pos < last; ++pos) {
            TPrep& entry = *FPrepList[std::size_t(pos)];
            if (entry.HasList) {
                if (entry.FCall) {
                    QString& slot = entry.FCall->FParam[entry.pIndex];
                    // (The running text of an argument list is never the result: its call
                    // and the final list come after it.)
                    RunPrepList(entry, results, handle, slot, &argNumber, &argKnown);
                    argCall = entry.pIndex == 1 ? entry.FCall : nullptr;
                } else {
                    running.swap(spare);
                    RunPrepList(entry, results, handle, running, nullptr, nullptr, laneTried);
                }
                continue;
            }
            TFunctions& call = *entry.FCall;
            FCallNumeric[std::size_t(pos - handle)] = false;
            // abs of one plain number: the dispatcher would write the magnitude as text and the
            // operator reading it would get that number back; the number is kept instead. (The
            // base dispatcher answers its own names before any subclass does.)
            if (argCall == &call && argKnown && call.FParamIndex == 2 && call.Fname.size() == 3
                && call.Fname[0] == u'a' && call.Fname[1] == u'b' && call.Fname[2] == u's' && std::fabs(argNumber) < 1e308 && !TraceOn()) {
                FCallNumbers[std::size_t(pos - handle)] = qveval::GeneralNumberValue(std::fabs(argNumber));
                FCallNumeric[std::size_t(pos - handle)] = true;
                ExpressionType = call.FType;
                argCall = nullptr;
                continue;
            }
            argCall = nullptr;
            QString result;
            RunCall(call, result);
            if (TraceOn())
                Trace(QStringLiteral("   Result of ") + call.Fname + QStringLiteral(" = ") + TracedResult(result));
            ExpressionType = call.FType;
            results[std::size_t(pos - handle)] = result;
            running = std::move(result);
            if (call.Fname.size() == 4 && call.Fname == QLatin1String("eval"))
                break;
        }
    } catch (...) {
        CallType = u'n';
        throw;
    }
    CallType = u'n';
    if (DynamicCompute) {
        FSecretCarried = FSecretInEvaluation;
        Evaluate(running);
    }
    else if (running == kEmptyMark)
        Value.clear();
    else
        Value = std::move(running);
    return true;
}

bool TEVAL::IsFunctionUsed(const QString& s) const
{
    const QString name = LowerCase(s);
    for (const auto& entry : FPrepList)
        if (entry->FCall && entry->FCall->Fname == name)
            return true;
    return false;
}
