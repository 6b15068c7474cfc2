// SPDX-License-Identifier: Apache-2.0
// Where the picture export (svg) puts the graticule, in pixels, single
// record and merged alike: 10 x 8 divisions of 80 pixels, the centre line
// at v = 0, the picture as wide as the frame and its margins.
#pragma once

constexpr int frameLeft = 104;
constexpr int frameTop = 84;
constexpr int frameWidth = 800;
constexpr int frameHeight = 640;
constexpr int centreY = frameTop + frameHeight / 2;
constexpr int pictureWidth = 936;
