// The focused doodle and the direction of the last focus step.
#ifndef WUMBIX_CLI_ROTATION_H_
#define WUMBIX_CLI_ROTATION_H_

#include <string>

#include "cli/view.h"

class Rotation {
 public:
  bool autorotate = true;  // flipped by "toggle"; nothing depends on it
  bool forward = true;     // true: down or right
  std::string focus;       // the root of the tree layout

  // Moves the focus to the next (forward) or previous row of the view, wrapping around.
  void stepVertical(const View& view);
  // Moves the focus among the depth-1 entries of the last layout: forward to the next one in id
  // order (wrapping), backward to the first.
  void stepHorizontal(const View& view);
};

#endif  // WUMBIX_CLI_ROTATION_H_
