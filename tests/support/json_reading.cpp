// SPDX-License-Identifier: Apache-2.0
#include "support/json_reading.h"

// Defines strict_json through two hooks of json.loads: parse_constant refuses NaN and the
// infinities, and object_pairs_hook refuses an object whose set of names is shorter than its list.
const char* const strictJsonPython = R"(
import json, sys
def refuse(token):
    raise ValueError('not JSON: ' + token)
def members(pairs):
    names = [name for name, _ in pairs]
    if len(names) != len(set(names)):
        raise ValueError('repeated name')
    return pairs
def strict_json(text):
    return json.loads(text, parse_constant=refuse, object_pairs_hook=members)
)";
