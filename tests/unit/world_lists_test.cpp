// world_lists_test.cpp -- the three entity lists, their constructors and the bulk creators.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/list_check.h"
#include "tests/support/scripted_random.h"
#include "world/agente.h"
#include "world/mosquito.h"
#include "world/poca.h"
#include "world/rules.h"

namespace {

// Builds small agent, mosquito and puddle lists by hand and holds them to their links, counts and
// printed lines, then checks the constructors, the random coordinate and the bulk creators.
// Records come from the New functions, join a list through its Add function and are released by
// its Remove function, singly or through ListClear; a record that never joined a list is deleted
// directly. Walk follows the next links alone, so the prev links are checked apart from it. Where
// coordinates matter, a ScriptedRandom set up before the call supplies the draws, and its count of
// draws taken is checked too.
std::vector<Mosquito*> Walk(const MosquitoList& list) {
    std::vector<Mosquito*> order;
    for (Mosquito* m = list.first; m != nullptr; m = m->next) {
        order.push_back(m);
    }
    return order;
}

// A list of three mosquitoes whose x is their index. `made` keeps their addresses in the order
// they were added, so a test can name a record without going through the links it is checking.
struct ThreeMosquitos : ::testing::Test {
    void SetUp() override {
        InitMosquitoList(&list);
        for (int i = 0; i < 3; i++) {
            made[i] = NewMosquito(static_cast<float>(i), 0, 0, 0, 0, 0, kGameRules.mosquitoLife);
            AddMosquito(&list, made[i]);
        }
    }
    void TearDown() override { ListClear(&list, RemoveMosquito); }
    MosquitoList list;
    Mosquito* made[3] = {};
};

TEST_F(ThreeMosquitos, AppendKeepsOrderBothWays) {
    EXPECT_EQ(list.first, made[0]);
    EXPECT_EQ(list.last, made[2]);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(Walk(list), (std::vector<Mosquito*>{made[0], made[1], made[2]}));
    // Walk has proved only the forward links; a record joined with a wrong prev would pass it.
    EXPECT_EQ(made[2]->prev, made[1]);
    EXPECT_EQ(made[1]->prev, made[0]);
    EXPECT_EQ(ListProblem(&list), "");
}

TEST_F(ThreeMosquitos, RemovingEachPositionRelinksNeighbours) {
    struct Case {
        int removed;
        std::vector<int> left;
    };
    // Each case needs all three records again, so the fixture is torn down and rebuilt by hand.
    // The framework's own TearDown then releases the two records the last case leaves.
    for (Case c : {Case{0, {1, 2}}, Case{1, {0, 2}}, Case{2, {0, 1}}}) {
        SCOPED_TRACE(c.removed);
        TearDown();
        SetUp();
        // The removal also releases the record, so made[c.removed] dangles from here on;
        // `expected` is built from the other two indices only.
        RemoveMosquito(&list, made[c.removed]);
        std::vector<Mosquito*> expected;
        for (int i : c.left) {
            expected.push_back(made[i]);
        }
        EXPECT_EQ(Walk(list), expected);
        // Taking out an end makes a neighbour the new end: with record 0 gone, record 1 is first
        // and its prev must no longer point at the released one.
        EXPECT_EQ(list.first->prev, nullptr);
        EXPECT_EQ(list.last->next, nullptr);
        EXPECT_EQ(ListProblem(&list), "");
    }
}

TEST(Lists, RemovingTheOnlyRecordEmptiesTheList) {
    PocaList list;
    InitPocaList(&list);
    // The list holds the only pointer to this puddle, so the removal below reaches it through
    // list.first.
    AddPoca(&list, NewPoca(1, 2));
    RemovePoca(&list, list.first);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(Lists, MissingListOrRecordWritesTheKindsLineAndChangesNothing) {
    AgenteList agentes;
    InitAgenteList(&agentes);
    Agente* agente = NewAgente(0, 0, 0, 1, 0, 0, kGameRules.fullGauge);
    AddAgente(&agentes, agente);
    MosquitoList mosquitos;
    InitMosquitoList(&mosquitos);
    PocaList pocas;
    InitPocaList(&pocas);

    struct Case {
        // One signature for all three kinds lets captureless lambdas share a table; each uses only
        // the arguments its own call needs.
        void (*call)(AgenteList*, Agente*, MosquitoList*, PocaList*);
        const char* line;
    };
    const Case cases[] = {
        {[](AgenteList* l, Agente*, MosquitoList*, PocaList*) { RemoveAgente(l, nullptr); },
         "[Agente][RemoveAgente] ERROR!! Null pointer received!\n"},
        {[](AgenteList*, Agente* a, MosquitoList*, PocaList*) { RemoveAgente(nullptr, a); },
         "[Agente][RemoveAgente] ERROR!! Null pointer received!\n"},
        {[](AgenteList*, Agente*, MosquitoList* l, PocaList*) { RemoveMosquito(l, nullptr); },
         "[Mosquito][RemoveMosquito] ERROR!! Null pointer received!\n"},
        {[](AgenteList*, Agente*, MosquitoList*, PocaList* l) { RemovePoca(l, nullptr); },
         "[Poca][RemovePoca] ERROR!! Null pointer received!\n"},
    };
    for (const Case& c : cases) {
        // Capturing anew for each case compares the whole output, so a second line or another
        // kind's prefix would fail.
        testing::internal::CaptureStdout();
        c.call(&agentes, agente, &mosquitos, &pocas);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    // Both refused agent removals must have left the one agent linked. The last call is a proper
    // removal, which releases it.
    EXPECT_EQ(agentes.count, 1);
    EXPECT_EQ(agentes.first, agente);
    RemoveAgente(&agentes, agente);
}

TEST(Lists, RemovingFromAnEmptyCountDoesNothingAndWritesNothing) {
    MosquitoList list;
    InitMosquitoList(&list);
    // A real record, so it is the list's count of 0 and not a null pointer that makes the removal
    // refuse, and that path is silent.
    Mosquito* stray = NewMosquito(0, 0, 0, 0, 0, 0, kGameRules.mosquitoLife);
    testing::internal::CaptureStdout();
    RemoveMosquito(&list, stray);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(list.count, 0);
    // Not released by the refused removal, so still ours to release
    delete stray;
}

TEST(Constructors, NewRecordsTakeTheirParametersAndTheDefaults) {
    // Nearly all the arguments differ from one another, so two parameters stored in each other's
    // place would show.
    Agente* a = NewAgente(1, 2, 30, 4, 5, 6, kGameRules.fullGauge);
    EXPECT_EQ(a->x, 1);
    EXPECT_EQ(a->y, 2);
    EXPECT_EQ(a->angle, 30);
    EXPECT_EQ(a->frame, 4);
    EXPECT_EQ(a->targetX, 5);
    EXPECT_EQ(a->targetY, 6);
    EXPECT_EQ(a->moving, 0);
    EXPECT_EQ(a->life, kGameRules.fullGauge);
    EXPECT_EQ(a->spray, kGameRules.fullGauge);
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(a->next, nullptr);
    delete a;

    Mosquito* m = NewMosquito(1, 2, 30, 1, 5, 6, kGameRules.mosquitoLife);
    EXPECT_EQ(m->targetX, 5);
    EXPECT_EQ(m->targetY, 6);
    EXPECT_EQ(m->layTimer, 0);
    EXPECT_EQ(m->layCooldown, 0);
    EXPECT_EQ(m->animScale, 1);
    EXPECT_EQ(m->state, MOSQUITO_WANDER);
    EXPECT_EQ(m->biteTimer, 0);
    EXPECT_EQ(m->life, kGameRules.mosquitoLife);
    EXPECT_EQ(m->poca, nullptr);
    delete m;

    Poca* p = NewPoca(-1, 1);
    EXPECT_EQ(p->x, -1);
    EXPECT_EQ(p->y, 1);
    EXPECT_EQ(p->occupied, 0);
    delete p;
}

TEST(GeraCoord, DrawsGiveMagnitudeThenSign) {
    struct Case {
        int r1, r2;
        float expected;
    };
    // The first draw modulo 20000, over 10000, is the magnitude; an odd second draw makes it
    // negative. So 20001 wraps to 0.0001, and 32767 leaves 12767, which with the odd 32767 gives
    // -1.2767.
    const Case cases[] = {
        {0, 0, 0.0f},         {19999, 0, 1.9999f},  {20000, 0, 0.0f},    {20001, 0, 0.0001f},
        {19999, 1, -1.9999f}, {20001, 7, -0.0001f}, {12345, 2, 1.2345f}, {32767, 32767, -1.2767f},
    };
    for (const Case& c : cases) {
        ScriptedRandom script({c.r1, c.r2});
        EXPECT_EQ(geraCoord(), c.expected) << c.r1 << ", " << c.r2;
        EXPECT_EQ(ScriptedRandom::taken(), 2);
    }
}

TEST(GeraCoord, StaysInsideTheOpenFieldWithTheLibrarysRand) {
    for (int i = 0; i < 100000; i++) {
        float c = geraCoord();
        // Both bounds are strict, since the largest magnitude is 19999 / 10000 = 1.9999. ASSERT
        // stops at the first bad value instead of reporting thousands.
        ASSERT_GT(c, -2.0f);
        ASSERT_LT(c, 2.0f);
    }
}

TEST(Spawn, MosquitosAlternateFramesAndDrawFourValuesEach) {
    // Draws of 10, 20, 30, ... with even signs: target y, target x, y, x for each mosquito in turn
    std::vector<int> draws;
    // Three mosquitoes of four values need 12 magnitudes. The largest, 12000, stays below the wrap
    // at 20000, so value number i is simply i * 0.1.
    for (int i = 1; i <= 12; i++) {
        draws.push_back(i * 1000);
        draws.push_back(0);
    }
    ScriptedRandom script(draws);
    MosquitoList list;
    InitMosquitoList(&list);
    SpawnMosquitos(&list, 3, kGameRules.mosquitoLife);
    EXPECT_EQ(ScriptedRandom::taken(), 2 * 12);
    ASSERT_EQ(list.count, 3);
    float expectedFrames[] = {0, 1, 0};
    int i = 0;
    for (Mosquito* m = list.first; m != nullptr; m = m->next, i++) {
        // Mosquito i takes values 4i + 1 to 4i + 4: for i = 1 they are 0.5, 0.6, 0.7 and 0.8. The
        // products here may round differently from the coordinate's own division, hence the
        // tolerant comparison.
        EXPECT_FLOAT_EQ(m->targetY, (4 * i + 1) * 0.1f);
        EXPECT_FLOAT_EQ(m->targetX, (4 * i + 2) * 0.1f);
        EXPECT_FLOAT_EQ(m->y, (4 * i + 3) * 0.1f);
        EXPECT_FLOAT_EQ(m->x, (4 * i + 4) * 0.1f);
        EXPECT_EQ(m->frame, expectedFrames[i]);
        EXPECT_EQ(m->angle, 0);
        EXPECT_EQ(m->state, MOSQUITO_WANDER);
        EXPECT_EQ(m->life, kGameRules.mosquitoLife);
        EXPECT_EQ(m->poca, nullptr);
    }
    ListClear(&list, RemoveMosquito);
}

TEST(Spawn, NoMosquitosForZeroOrLessAndNoDraws) {
    for (int n : {0, -3}) {
        // With nothing scripted, the count of 0 below shows that the creator stops before its
        // first draw.
        ScriptedRandom script;
        MosquitoList list;
        InitMosquitoList(&list);
        SpawnMosquitos(&list, n, kGameRules.mosquitoLife);
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(ScriptedRandom::taken(), 0);
    }
}

TEST(Spawn, ANewGamesFreePuddlesFromTwoDrawsEachYThenX) {
    // These four draws settle the first puddle only, y 0.1 and x 0.2. The later puddles' positions
    // are left unchecked, but their draws still count: two coordinates of two draws each, 20 for
    // five puddles.
    ScriptedRandom script({1000, 0, 2000, 0});
    PocaList list;
    InitPocaList(&list);
    SpawnPocas(&list, kGameRules.pocasAtStart);
    EXPECT_EQ(ScriptedRandom::taken(), 2 * 2 * kGameRules.pocasAtStart);
    ASSERT_EQ(list.count, kGameRules.pocasAtStart);
    EXPECT_EQ(list.first->y, 0.1f);
    EXPECT_EQ(list.first->x, 0.2f);
    for (Poca* p = list.first; p != nullptr; p = p->next) {
        EXPECT_EQ(p->occupied, 0);
    }
    EXPECT_EQ(ListProblem(&list), "");
    ListClear(&list, RemovePoca);
}

}  // namespace
