#ifndef RETURNCODES_H
#define RETURNCODES_H

// Return codes of the learner-records framework: every operation of the
// database, the framework manager, the model and the statistics engine answers one.
enum : int {
    RC_OK = 0,
    RC_DB_ERROR = 200,
    RC_EMPTY_CREDENTIALS = 201,
    RC_DB_OPEN_FAILED = 202,
    RC_LOGIN_FAILED = 203,
    RC_USER_EXISTS = 204,
    RC_NO_SUCH_USER = 205,
    RC_DB_ROWS_SKIPPED = 206 // a read left out stored rows it could not read; the rest is complete
};

#endif // RETURNCODES_H
