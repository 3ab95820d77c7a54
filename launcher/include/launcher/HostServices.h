#pragma once
// What the launcher exports to the engine library it loads.
