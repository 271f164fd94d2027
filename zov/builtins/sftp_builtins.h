// The SFTP builtins: one session at a time on the client socket, logged in with a password
// once the server's host key is known; then folders are listed and files fetched, stored and
// renamed until `sftpend`. Every failure is the builtin's result, a text naming the step.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV SftpAuthenticateNode(Operand* operand, Operand*);
RV SftpDirectoryNode(Operand* operand, Operand*);
RV SftpGetNode(Operand* operand, Operand*);
RV SftpPutNode(Operand* operand, Operand*);
RV SftpRenameNode(Operand* operand, Operand*);
RV SftpEndNode(Operand* operand, Operand*);
