/*
 * Drives the aurora editor through a host that stores one profile, and checks what reaches that
 * store and which status the editor then shows. The binding's first function hands out the stored
 * profile and its second replaces it, so a change by the editor is seen in the host's copy. The
 * count of writes tells a call that did nothing from one that stored an equal profile. Hosts are
 * built inside the tests, so no undo point or status carries over from one test to the next. The
 * page functions and percent texts at the end need no host.
 */
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_editor.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Editor = VelmoraCustomAuroraEditor;
using Profile = VelmoraCustomAuroraProfile;
using Point = VelmoraCustomAuroraStartingPoint;
using Preset = VelmoraCustomAuroraPalettePreset;

// The host's stored profile, with a count of the writes through the binding.
struct EditorHost {
    Profile stored = Profile::defaultProfile();
    int writes = 0;
    // Both functions capture this, so a host has to stay where it was built: the editor of a copy
    // would still read and write the first host. The profile and the count stand before the editor
    // so that they exist when it is built.
    Editor editor{{[this] { return stored; }, [this](const Profile& p) {
                       stored = p;
                       ++writes;
                   }}};
};

TEST(CustomAuroraEditor, WholeProfileChangesKeepOneUndoPointAndAStatus)
{
    EditorHost host;
    EXPECT_FALSE(host.editor.showsStatus());
    EXPECT_EQ(host.editor.selectedStartingPointID(), QStringLiteral("payday"));
    EXPECT_FALSE(host.editor.canReset());

    host.editor.selectStartingPoint(QStringLiteral("tide"));
    EXPECT_EQ(host.stored, Profile::fromStartingPoint(Point::tide));
    EXPECT_EQ(host.editor.actionStatus(), QStringLiteral("Started from Oil Slick"));
    EXPECT_EQ(host.editor.selectedStartingPointID(), QStringLiteral("tide"));
    const Profile tide = host.stored;

    host.editor.applyNewPattern();
    // The tide profile has seed 37, and a new pattern adds 137: 37 + 137 = 174.
    EXPECT_EQ(host.stored.seed, 174);
    EXPECT_EQ(host.editor.actionStatus(), QStringLiteral("New pattern applied"));
    // With another seed the profile equals no starting point any more, so no card is selected.
    EXPECT_EQ(host.editor.selectedStartingPointID(), QString());
    // Undo returns to the profile between the two changes, once.
    host.editor.undoLastAction();
    EXPECT_EQ(host.stored, tide);
    EXPECT_FALSE(host.editor.showsStatus());
    // Taken after the first undo has written. The second undo has no point left to return to and
    // must not write.
    const int writes = host.writes;
    host.editor.undoLastAction();
    EXPECT_EQ(host.writes, writes);

    // Unknown identifiers, the empty one included, change nothing.
    for (const char* id : {"", "Custom", "Tide"})
        host.editor.selectStartingPoint(QString::fromLatin1(id));
    // The count is still the one from before the second undo. "Tide" fails where "tide" works, so
    // identifiers are compared with their case.
    EXPECT_EQ(host.writes, writes);

    host.editor.resetToDefault();
    EXPECT_EQ(host.stored, Profile::defaultProfile());
    EXPECT_EQ(host.editor.actionStatus(), QStringLiteral("Aurora reset"));

    // The index counts from zero and the status from one, so index 1 is announced as profile 2. An
    // unreadable text still counts as a restore and stores the default profile.
    host.editor.restoreSavedProfile(QStringLiteral("not a profile"), 1);
    EXPECT_EQ(host.stored, Profile::defaultProfile());
    EXPECT_EQ(host.editor.actionStatus(), QStringLiteral("Restored saved custom profile 2"));
}

TEST(CustomAuroraEditor, ManualEditsDropTheUndoPointAndColoursClearTheLegacyFlag)
{
    EditorHost host;
    host.editor.selectStartingPoint(QStringLiteral("ember"));
    ASSERT_TRUE(host.editor.showsStatus());
    EXPECT_TRUE(host.editor.isPresetSelected(Preset::ember));

    // Setting a colour back to its own value still clears the flag: the card is no longer selected.
    const QString before = host.editor.colorText(Editor::ColorField::warmColor);
    host.editor.setColor(Editor::ColorField::warmColor, QColor(before));
    EXPECT_FALSE(host.editor.showsStatus());
    // The flag becomes unset, not false. The two are different values, and the unset one is what
    // palettes outside the legacy ones carry.
    EXPECT_EQ(host.stored.usesLegacyPalette, std::nullopt);
    EXPECT_EQ(host.stored.warmColor, before);
    EXPECT_FALSE(host.editor.isPresetSelected(Preset::ember));
    host.editor.applyPalettePreset(Preset::ember);
    EXPECT_TRUE(host.editor.isPresetSelected(Preset::ember));
    EXPECT_EQ(host.editor.actionStatus(), QStringLiteral("Ember colors applied"));

    // A number is normalised on its way in and leaves the flag alone.
    host.editor.setValue(Editor::NumberField::intensity, 500);
    EXPECT_EQ(host.stored.intensity, 120);
    EXPECT_EQ(host.stored.usesLegacyPalette, true);
    EXPECT_FALSE(host.editor.showsStatus());

    // Reset stays offered for a profile equal to the default only after normalising.
    EditorHost exact;
    // Written straight into the store, past the editor, so nothing has rounded it. The starting
    // point is matched on the normalised profile, where 11.2 becomes 11, while the offer to reset
    // looks at the stored number.
    exact.stored.seed = 11.2;
    EXPECT_TRUE(exact.editor.canReset());
    EXPECT_EQ(exact.editor.selectedStartingPointID(), QStringLiteral("payday"));
}

TEST(CustomAuroraEditor, SeedsPagesAndValueTexts)
{
    struct Seed {
        double before, after;
    };
    // The new seed is the old one plus 137, wrapped at 1000: 900 gives 1037 and so 37, 862 gives
    // 999, and 863 gives 1000 and so 0.
    for (const Seed s : {Seed{900, 37}, Seed{0, 137}, Seed{862, 999}, Seed{863, 0}}) {
        EditorHost host;
        host.stored.seed = s.before;
        host.editor.applyNewPattern();
        EXPECT_EQ(host.stored.seed, s.after) << s.before;
    }
    EXPECT_EQ(Editor::presetPageCount(), 4);
    EXPECT_EQ(Editor::presetsOnPage(0).first(), Preset::payday);
    EXPECT_EQ(Editor::presetsOnPage(3).last(), Preset::silverMist);
    // 24 presets at six a page fill four pages, so the last page is full and index 4 is the first
    // one past the end.
    EXPECT_EQ(Editor::presetsOnPage(3).size(), 6);
    EXPECT_TRUE(Editor::presetsOnPage(4).isEmpty());

    struct Text {
        double value;
        const char* percent;
        const char* signedPercent;
    };
    // Halves round away from zero, 0.5 to 1 and -0.5 to -1. The signed form adds a plus to
    // positive values alone, so zero stays bare.
    for (const Text t : {Text{54, "54%", "+54%"}, Text{35, "35%", "+35%"}, Text{0, "0%", "0%"}, Text{-8, "-8%", "-8%"},
                         Text{0.5, "1%", "+1%"}, Text{-0.5, "-1%", "-1%"}, Text{120, "120%", "+120%"}}) {
        EXPECT_EQ(percentText(t.value), QString::fromLatin1(t.percent)) << t.value;
        EXPECT_EQ(signedPercentText(t.value), QString::fromLatin1(t.signedPercent)) << t.value;
    }
}

} // namespace
} // namespace velmora
