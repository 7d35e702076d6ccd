#include "UserInterface.h"

#include <gtest/gtest.h>

// The values are the VCL's: ported code compares against them and may store them.
static_assert(mrNone == 0 && mrOk == 1 && mrCancel == 2 && mrAbort == 3 && mrRetry == 4
              && mrIgnore == 5 && mrYes == 6 && mrNo == 7 && mrClose == 8 && mrHelp == 9
              && mrAll == 12 && mrNoToAll == 13 && mrYesToAll == 14);
// Sets are usable in constant expressions, as the predefined sets are.
static_assert(mbYesNoCancel.Contains(mbCancel) && !mbYesNo.Contains(mbCancel));
static_assert((mbYesNoCancel - mbYesNo) == TMsgDlgButtons(mbCancel));

TEST(MsgDlgButtons, SetOperations)
{
    const TMsgDlgButtons a{mbYes, mbNo, mbCancel};
    const TMsgDlgButtons b{mbNo, mbOK};

    EXPECT_EQ(a + b, (TMsgDlgButtons{mbYes, mbNo, mbOK, mbCancel}));
    EXPECT_EQ(a - b, (TMsgDlgButtons{mbYes, mbCancel}));
    EXPECT_EQ(a * b, TMsgDlgButtons(mbNo));
    EXPECT_EQ(b - a, TMsgDlgButtons(mbOK));
    EXPECT_TRUE((a * TMsgDlgButtons{mbAbort, mbRetry}).IsEmpty());
    EXPECT_NE(a, b);

    TMsgDlgButtons c;
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(c.Count(), 0);
    c.Include(mbClose).Include(mbYes).Include(mbClose);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_TRUE(c.Contains(mbClose));
    c.Exclude(mbClose).Exclude(mbHelp);
    EXPECT_EQ(c, TMsgDlgButtons(mbYes));

    c += mbOKCancel;
    c -= TMsgDlgButtons(mbYes);
    EXPECT_EQ(c, mbOKCancel);
    c *= TMsgDlgButtons{mbCancel, mbIgnore};
    EXPECT_EQ(c, TMsgDlgButtons(mbCancel));
}

TEST(MsgDlgButtons, EveryButtonHasItsOwnBit)
{
    TMsgDlgButtons all;
    for (int b = mbYes; b <= mbClose; ++b) {
        EXPECT_FALSE(all.Contains(TMsgDlgBtn(b))) << b;
        all.Include(TMsgDlgBtn(b));
        EXPECT_EQ(all.Count(), b + 1);
    }
    EXPECT_EQ(all.Buttons().size(), 12);
    EXPECT_EQ(all.Bits(), 0xFFFu);
}

TEST(MsgDlgButtons, ButtonsAreListedInDeclarationOrder)
{
    const TMsgDlgButtons set{mbClose, mbCancel, mbYes, mbYesToAll};
    EXPECT_EQ(set.Buttons(), (QList<TMsgDlgBtn>{mbYes, mbCancel, mbYesToAll, mbClose}));
    EXPECT_TRUE(TMsgDlgButtons().Buttons().isEmpty());
}

TEST(MsgDlgButtons, PredefinedSets)
{
    EXPECT_EQ(mbYesNo, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(mbYesNoCancel, (TMsgDlgButtons{mbYes, mbNo, mbCancel}));
    EXPECT_EQ(mbYesAllNoAllCancel, (TMsgDlgButtons{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel}));
    EXPECT_EQ(mbOKCancel, (TMsgDlgButtons{mbOK, mbCancel}));
    EXPECT_EQ(mbAbortRetryIgnore, (TMsgDlgButtons{mbAbort, mbRetry, mbIgnore}));
    EXPECT_EQ(mbAbortIgnore, (TMsgDlgButtons{mbAbort, mbIgnore}));
}

TEST(MsgDlgButtons, ModalResultOfEachButton)
{
    const struct {
        TMsgDlgBtn button;
        TModalResult result;
    } cases[] = {
        {mbYes, mrYes},         {mbNo, mrNo},         {mbOK, mrOk},       {mbCancel, mrCancel},
        {mbAbort, mrAbort},     {mbRetry, mrRetry},   {mbIgnore, mrIgnore}, {mbAll, mrAll},
        {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}, {mbHelp, mrHelp}, {mbClose, mrClose},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModalResultOf(c.button), c.result) << MsgDlgBtnName(c.button).toStdString();
}

TEST(MsgDlgButtons, DefaultAndCancelButtonChoice)
{
    const struct {
        TMsgDlgButtons buttons;
        TMsgDlgBtn requested;
        TMsgDlgBtn effectiveDefault;
        bool hasCancel;
        TMsgDlgBtn cancel;
    } cases[] = {
        // a requested default inside the set is kept
        {mbYesNoCancel, mbNo, mbNo, true, mbCancel},
        {TMsgDlgButtons{mbAbort, mbRetry}, mbRetry, mbRetry, false, mbOK},
        {mbOKCancel, mbCancel, mbCancel, true, mbCancel},
        // outside the set: OK, else Yes, else Retry, else the first shown
        {mbYesNo, mbOK, mbYes, true, mbNo},
        {TMsgDlgButtons{mbOK, mbYes}, mbCancel, mbOK, true, mbOK},
        {mbAbortRetryIgnore, mbYes, mbRetry, false, mbOK},
        {mbAbortIgnore, mbNo, mbAbort, false, mbOK},
        {TMsgDlgButtons{mbNoToAll, mbClose}, mbYes, mbNoToAll, false, mbOK},
        // no buttons at all: an OK box
        {TMsgDlgButtons{}, mbYes, mbOK, true, mbOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons 0x" << std::hex << c.buttons.Bits());
        EXPECT_EQ(EffectiveDefaultButton(c.buttons, c.requested), c.effectiveDefault);
        TMsgDlgBtn cancel = mbHelp;
        EXPECT_EQ(CancelButtonOf(c.buttons, cancel), c.hasCancel);
        if (c.hasCancel) {
            EXPECT_EQ(cancel, c.cancel);
        }
    }
    EXPECT_EQ(DefaultButtonOf(mbYesNoCancel), mbYes);
    EXPECT_EQ(DefaultButtonOf(mbOKCancel), mbOK);
    EXPECT_EQ(EffectiveButtons(TMsgDlgButtons{}), TMsgDlgButtons(mbOK));
    EXPECT_EQ(EffectiveButtons(mbYesNo), mbYesNo);
}
