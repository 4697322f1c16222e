#pragma once
// The level operations behind the scripts' fire and fire-circle natives. Each does nothing
// on a missing name, definition, entry or node.
namespace zov::game {

class FireCircleDef;
class LevelData;

// The FireCircleDef of that name, or null.
FireCircleDef* ZsFireCircleGetDef(LevelData& level, const char* name);
// As ZsFireCircleGetDef; when no definition has the name a new one is made with the
// fire-circle defaults and `created` is raised.
FireCircleDef* ZsFireCircleCreateDef(LevelData& level, const char* name, bool& created);
// Radius, flame life and flames per column, when both are given.
void ZsFireCircleCopyDef(FireCircleDef* destination, const FireCircleDef* source);
// Spawns the circle at the named target, owned by the level, and names it.
void ZsFireCircleCreate(LevelData& level, const char* instanceName, const char* targetName, FireCircleDef* def);
// Deletes the level's first fire circle of exactly that instance name.
void ZsFireCircleDestroy(LevelData& level, const char* instanceName);
// Lights "effect_PyrrikHairFire" on the named character's "burn" node.
void ZsSetFireToPyrriksHead(LevelData& level, const char* characterName);
// Removes that fire from "mr_pyrrik".
void ZsPutOutFireInPyrriksHead(LevelData& level);

}  // namespace zov::game
