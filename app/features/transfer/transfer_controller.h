// TTransferController: importing branches from outside (documents, folders,
// drive listings, bookmarks) and exporting them (documents, text, HTML). The
// commands are declared with their rules and stay disabled until they are built.
#pragma once

#include "feature_controller.h"

class TTransferController : public TFeatureController {
    Q_OBJECT
  public:
    explicit TTransferController(TWindowHost &host, QObject *parent = nullptr);
};
