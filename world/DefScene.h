#pragma once

namespace zov::ni {
class NiAVObject;
class NiNode;
class NiObject;
class NiObjectNET;
class NiProperty;
class NiSwitchNode;
}  // namespace zov::ni

namespace zov::game {

class Def;
class PickupDef;

// Scene routines of the Def readers, shared with the rest of the game.

// Depth-first, the object itself first, children in order; names compared exactly.
ni::NiAVObject* FindObjectByName(ni::NiAVObject* object, const char* name);
// The object when named `name`, else the first FindObjectByName hit among its children;
// only a node is returned.
ni::NiNode* FindChildNode(ni::NiAVObject* object, const char* name);
// The object when it is a NiSwitchNode, else the first one below it, depth-first.
ni::NiSwitchNode* FindSwitchNode(ni::NiAVObject* object);
// Whether the object or anything below it has a controller or is a NiFltAnimationNode.
bool HasAnimation(ni::NiAVObject* object);

// The index of a property's class among the twelve property classes (NiAlphaProperty 0 ...
// NiZBufferProperty 11), -1 for any other.
int PropertyTypeIndex(const ni::NiProperty* property);
ni::NiProperty* FindProperty(ni::NiAVObject* object, int typeIndex);
void RemoveProperty(ni::NiAVObject* object, int typeIndex);
// Inserts at the front of the list; the caller updates the properties.
void AddProperty(ni::NiAVObject* object, ni::NiProperty* property);
// Puts the one process-wide fog-off property in front of the object's properties.
void AttachNoFog(ni::NiAVObject* object);

// Takes the "Icon" part's base texture as the Def's icon and detaches the part.
void ReadDefIcon(ni::NiNode* node, PickupDef* def);
// Readies a Def's model for the renderer's lighting: materials take their diffuse colour
// as ambient and lose their emission, vertex colours light at a fifth. "QDOutline"
// subtrees stay as they are.
void PrepareDefScene(Def* def, ni::NiAVObject* object);

}  // namespace zov::game
