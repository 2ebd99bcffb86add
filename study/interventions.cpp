// interventions.cpp -- the hand's changes to the world: whether one can apply to the world as it stands, and
// applying it through the world's lists.
//
// Index: the refusal; applying each kind.
#include "study/interventions.h"

#include <cmath>
#include <limits>

#include "behaviour/commands.h"
#include "study/limits.h"
#include "study/observer.h"
#include "world/game_state.h"
#include "world/vec2.h"

namespace {

// --- The refusal -----------------------------------------------------------------------------------------

// The free puddle nearest the mosquito: the first in list order of those as near
Poca* NearestFreePuddle(const Mosquito& m) {
    // Stays null when the list is empty or no puddle is free, which InterventionRefusal reads as
    // having nowhere to lay.
    Poca* nearest = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (Poca* p = game.pocas->first; p != nullptr; p = p->next) {
        float distance = Distance(m.x, m.y, p->x, p->y);
        // The strict comparison keeps the earlier puddle on a tie: with free puddles at 0.5, 0.3
        // and 0.3 in list order, the second is returned.
        if (p->occupied == 0 && distance < best) {
            best = distance;
            nearest = p;
        }
    }
    return nearest;
}

std::string Named(int32_t id) {
    return "mosquito #" + std::to_string(id);
}

// --- Applying each kind ----------------------------------------------------------------------------------

void Force(Mosquito* m, int16_t state) {
    // Out of lay: the claimed puddle is free again and the lay timer starts afresh, as after laying
    if (m->state == MOSQUITO_LAY && m->poca != nullptr) {
        // The flag is cleared through the pointer, so this must come before the pointer is
        // dropped; otherwise the puddle would stay claimed with no mosquito holding it.
        m->poca->occupied = 0;
        m->poca = nullptr;
        m->layTimer = 0.0f;
    }
    if (state == MOSQUITO_LAY) {
        // Not tested for null: ApplyIntervention calls this only after InterventionRefusal has
        // made the same search on the same world and found a puddle.
        Poca* puddle = NearestFreePuddle(*m);
        puddle->occupied = 1;
        m->poca = puddle;
    }
    // Written last, because the test at the top needs the state being left.
    m->state = state;
}

}  // namespace

// The order matters: the lists must exist before anything reads them, and the kinds that name no
// mosquito return before the id is looked up.
std::string InterventionRefusal(const Intervention& intervention) {
    if (game.mosquitos == nullptr || game.agentes == nullptr || game.agentes->first == nullptr) {
        return "there is no game yet";
    }
    if (intervention.kind == INTERVENE_ADD) {
        // Counts the newcomer: with a ceiling of 15000, an add at 14998 mosquitoes passes and
        // leaves 14999, while one at 14999 is refused.
        if (game.mosquitos->count + 1 >= kCrowdCeiling) {
            return "a mosquito more would bring the crowd to its ceiling of " + std::to_string(kCrowdCeiling);
        }
        return "";
    }
    if (intervention.kind == INTERVENE_MOVE_AGENT) {
        return "";
    }
    const Mosquito* m = TrackedRecord(intervention.mosquito);
    if (m == nullptr) {
        return "there is no " + Named(intervention.mosquito) +
               " in this game (killed, removed, not yet born, or of another game)";
    }
    if (intervention.kind == INTERVENE_REMOVE) {
        if (game.mosquitos->count == 1) {
            return Named(intervention.mosquito) +
                   " is the last mosquito: only the spray's last kill ends a game in victory";
        }
        return "";
    }
    // This also keeps Force from going from lay to lay, which would reset the lay timer and might
    // claim another puddle.
    if (m->state == intervention.state) {
        return Named(intervention.mosquito) + " is already in " + StateName(m->state);
    }
    if (intervention.state == MOSQUITO_LAY && NearestFreePuddle(*m) == nullptr) {
        return Named(intervention.mosquito) + " cannot lay: every puddle is claimed";
    }
    return "";
}

bool ApplyIntervention(const Intervention& intervention, const Rules& rules, int64_t frame,
                       std::string* reason) {
    *reason = InterventionRefusal(intervention);
    // An empty reason means yes, so on success the caller's string is left empty, whatever it held
    // before.
    if (!reason->empty()) {
        return false;
    }
    switch (intervention.kind) {
    case INTERVENE_FORCE: {
        Mosquito* m = TrackedRecord(intervention.mosquito);
        // Read before Force overwrites it, since the observer is told both the old state and the
        // new.
        int16_t from = m->state;
        Force(m, intervention.state);
        ObserveForced(intervention.mosquito, from, intervention.state, frame);
        break;
    }
    case INTERVENE_REMOVE:
        RemoveMosquito(game.mosquitos, TrackedRecord(intervention.mosquito));
        // Told by id, as the record has already left the list.
        ObserveRemoved(intervention.mosquito, frame);
        break;
    case INTERVENE_ADD: {
        Vec2 at = PixelToWorld(intervention.px, intervention.py);
        Mosquito* added = NewMosquito(at.x, at.y, 0.0f, 0.0f, at.x, at.y, rules.mosquitoLife);
        AddMosquito(game.mosquitos, added);
        ObserveAdded(added, intervention.px, intervention.py, frame);
        break;
    }
    case INTERVENE_MOVE_AGENT: {
        Vec2 at = PixelToWorld(intervention.px, intervention.py);
        Agente* agente = game.agentes->first;
        agente->x = at.x;
        agente->y = at.y;
        agente->targetX = at.x;
        agente->targetY = at.y;
        game.goalX = at.x;
        game.goalY = at.y;
        ObserveAgentMoved(intervention.px, intervention.py, frame);
        break;
    }
    }
    return true;
}
