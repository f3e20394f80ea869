// TProtectionController: protecting and maintaining the document: copies,
// passwords, the lock, compression, properties, emptying the recycle bin and
// optimizing the file. The commands are declared with their rules and stay
// disabled until they are built.
#pragma once

#include "feature_controller.h"

class TProtectionController : public TFeatureController {
    Q_OBJECT
  public:
    explicit TProtectionController(TWindowHost &host, QObject *parent = nullptr);
};
