#pragma once
// The whole ADODB stand-in.
#include "AdoEnums.h"
#include "AdoForward.h"
#include "Command.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "Errors.h"
#include "Recordset.h"
#include "Stream.h"
