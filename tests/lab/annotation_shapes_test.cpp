// annotation_shapes_test.cpp -- the annotations' one list of shapes, which the lab draws with GL and the
// page on its canvas: each switch adds its own shapes and only those, for what the observer saw; lines come
// before the radius circles, those before the rings and the rings before the labels, so no line hides a
// state's ring; in a crowd only the selected mosquito is labelled, inside its own white ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "study/annotation_shapes.h"
#include "tests/lab/lab_fixture.h"

namespace {

struct Kinds {
    int lines = 0, thickLines = 0, rings = 0, labels = 0;
};

Kinds Count(const std::vector<AnnotationShape>& shapes) {
    Kinds k;
    for (const AnnotationShape& s : shapes) {
        k.lines += s.kind == SHAPE_LINE;
        k.thickLines += s.kind == SHAPE_LINE && s.width > 1.0f;
        k.rings += s.kind == SHAPE_RING;
        k.labels += s.kind == SHAPE_LABEL;
    }
    return k;
}

// Where a shape is drawn among the others: hairlines, thick lines, radius circles, rings, labels
int DrawnAfter(const AnnotationShape& s) {
    switch (s.kind) {
    case SHAPE_LINE:
        return s.width > 1.0f ? 1 : 0;
    case SHAPE_RING:
        return s.hole == kRingHole ? 3 : 2;
    default:
        return 4;
    }
}

std::vector<AnnotationShape> Built(const AnnotationSwitches& on, int32_t inspected = -1) {
    std::vector<AnnotationShape> shapes;
    BuildAnnotations(on, inspected, *lab.rules, &shapes);
    return shapes;
}

// What the observer saw, counted apart from the builder
struct Seen {
    int mosquitoes = 0, trailPoints = 0, stepped = 0, laying = 0;
};

Seen SeenNow() {
    Seen seen;
    for (const TrackedMosquito& t : observer.tracked) {
        seen.mosquitoes++;
        seen.trailPoints += std::min(t.trailed, kTrailPoints);
        seen.stepped += t.reported && t.report.stepped;
        seen.laying += t.who->state == MOSQUITO_LAY && t.who->poca != nullptr;
    }
    seen.stepped += observer.agentStepped;
    return seen;
}

TEST_F(LabTest, EachSwitchAddsItsOwnShapesForWhatTheObserverSaw) {
    // Seed 7's campers: played again to the first frame in which a mosquito lays at a puddle, so that every
    // kind of shape has something to show
    int laidAt = 0;
    PlayHeadless(7, PLAYER_CAMPER, 3000, 40, [&] {
        if (laidAt == 0 && SeenNow().laying > 0) {
            laidAt = static_cast<int>(lab.frame);
        }
    });
    ASSERT_GT(laidAt, 0) << "no mosquito laid";
    ResetLab();
    PlayHeadless(7, PLAYER_CAMPER, laidAt, 40);
    Seen seen = SeenNow();
    ASSERT_GT(seen.laying, 0);
    ASSERT_LE(game.mosquitos->count, kCrowdForLabels);
    bool twoReaches = lab.rules->sprayReach != lab.rules->biteRange;
    struct Case {
        const char* name;
        bool AnnotationSwitches::*on;
        Kinds expected;
    } cases[] = {
        {"rings", &AnnotationSwitches::rings, {0, 0, seen.mosquitoes, 0}},
        {"targets", &AnnotationSwitches::targets, {seen.mosquitoes, 0, 0, 0}},
        {"trails", &AnnotationSwitches::trails, {seen.trailPoints, 0, 0, 0}},
        {"steps", &AnnotationSwitches::steps, {2 * seen.stepped, 0, 0, 0}},
        {"lay links", &AnnotationSwitches::layLinks, {seen.laying, seen.laying, 0, 0}},
        {"radii", &AnnotationSwitches::radii, {0, 0, twoReaches ? 3 : 2, 0}},
        {"goal", &AnnotationSwitches::goal, {1, 0, 1, 0}},
        {"letters", &AnnotationSwitches::letters, {0, 0, 0, seen.mosquitoes}},
        {"ids", &AnnotationSwitches::ids, {0, 0, 0, seen.mosquitoes}},
    };
    for (const Case& c : cases) {
        AnnotationSwitches on = kNoAnnotations;
        on.*c.on = true;
        Kinds k = Count(Built(on));
        EXPECT_EQ(k.lines, c.expected.lines) << c.name;
        EXPECT_EQ(k.thickLines, c.expected.thickLines) << c.name;
        EXPECT_EQ(k.rings, c.expected.rings) << c.name;
        EXPECT_EQ(k.labels, c.expected.labels) << c.name;
    }
    EXPECT_TRUE(Built(kNoAnnotations).empty());

    // The rings in their states' colours around the mosquitoes, the detection radius around the agent
    AnnotationSwitches rings = kNoAnnotations;
    rings.rings = rings.radii = true;
    std::vector<AnnotationShape> shapes = Built(rings);
    const AnnotationShape& detection = shapes[0];
    EXPECT_EQ(detection.radius, lab.rules->detection);
    EXPECT_EQ(detection.at.x, game.agentes->first->x);
    size_t i = twoReaches ? 3 : 2;
    for (const TrackedMosquito& t : observer.tracked) {
        ASSERT_LT(i, shapes.size());
        Colour c = StateColour(t.who->state);
        EXPECT_EQ(shapes[i].at.x, t.who->x) << "#" << t.id;
        EXPECT_TRUE(shapes[i].r == c.r && shapes[i].g == c.g && shapes[i].b == c.b) << "#" << t.id;
        i++;
    }

    // Every switch on: the labels read letter and id, and each kind is drawn over the kinds before it
    AnnotationSwitches all;
    shapes = Built(all);
    for (size_t s = 1; s < shapes.size(); s++) {
        ASSERT_LE(DrawnAfter(shapes[s - 1]), DrawnAfter(shapes[s])) << "shape " << s;
    }
    const TrackedMosquito& first = observer.tracked.front();
    std::string label = std::string(1, StateLetter(first.who->state)) + std::to_string(first.id);
    auto found = std::find_if(shapes.begin(), shapes.end(),
                              [](const AnnotationShape& s) { return s.kind == SHAPE_LABEL; });
    ASSERT_NE(found, shapes.end());
    EXPECT_EQ(found->text, label);
}

TEST_F(LabTest, InACrowdOnlyTheSelectedMosquitoIsLabelled) {
    PlayHeadless(3, PLAYER_IDLE, 30, kCrowdForLabels + 50);
    ASSERT_GT(game.mosquitos->count, kCrowdForLabels);
    const TrackedMosquito& chosen = observer.tracked[observer.tracked.size() / 2];
    AnnotationSwitches all;
    std::vector<AnnotationShape> shapes = Built(all, chosen.id);
    Kinds k = Count(shapes);
    ASSERT_EQ(k.labels, 1);
    const AnnotationShape& label = shapes.back();
    EXPECT_EQ(std::string(label.text),
              std::string(1, StateLetter(chosen.who->state)) + std::to_string(chosen.id));
    int whiteRings = 0;
    for (const AnnotationShape& s : shapes) {
        whiteRings += s.kind == SHAPE_RING && s.radius == kSelectedRing && s.at.x == chosen.who->x &&
                      s.at.y == chosen.who->y;
    }
    EXPECT_EQ(whiteRings, 1);
    EXPECT_EQ(Count(Built(all)).labels, 0) << "no one selected, no one labelled in a crowd";
}

}  // namespace
