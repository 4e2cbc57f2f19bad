/******************************************************
  Users/Roles  Begin
******************************************************/

----------------------------------------------------
-- it's]staff
----------------------------------------------------
EXEC sp_addrole @rolename='it''s]staff'
GO

----------------------------------------------------
-- payroll
----------------------------------------------------
EXEC sp_addrole @rolename='payroll'
GO

----------------------------------------------------
-- Ann]Lee's
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'DOM\Ann]Lee''s',@name_in_db='Ann]Lee''s'
GO

----------------------------------------------------
-- hr
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'hr',@name_in_db='hr'
GO

----------------------------------------------------
-- Jürgen
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= N'Jürgen',@name_in_db=N'Jürgen'
GO

----------------------------------------------------
-- O'Brien
----------------------------------------------------
--!!Error : User not found!


/******************************************************
  Users/Roles  End
******************************************************/

/******************************************************
  Rules  Begin
******************************************************/

----------------------------------------------------
-- dbo.rlPositive
----------------------------------------------------
CREATE RULE rlPositive AS @value > 0
GO

/******************************************************
  Rules  End
******************************************************/

/******************************************************
  Defaults  Begin
******************************************************/

----------------------------------------------------
-- dbo.dfNone
----------------------------------------------------
CREATE DEFAULT dfNone AS 0
GO

/******************************************************
  Defaults  End
******************************************************/

/******************************************************
  Domains  Begin
******************************************************/

----------------------------------------------------
-- PersonName
----------------------------------------------------
EXEC sp_addtype N'PersonName', N'nvarchar(50)', N'not null'

GO
----------------------------------------------------
-- Headcount
----------------------------------------------------
EXEC sp_addtype N'Headcount', N'int', N'not null'

GO
----------------------------------------------------
-- Wage
----------------------------------------------------
EXEC sp_addtype N'Wage', N'money', N'null'
EXEC sp_bindrule N'[dbo].[rlPositive]', N'[Wage]'
EXEC sp_bindefault N'[dbo].[dfNone]', N'[Wage]'

GO
----------------------------------------------------
-- Remark
----------------------------------------------------
EXEC sp_addtype N'Remark', N'text', N'null'

GO
----------------------------------------------------
-- Rate
----------------------------------------------------
EXEC sp_addtype N'Rate', N'decimal(5, 2)', N'not null'

GO

/******************************************************
  Domains  End
******************************************************/

/******************************************************
  Tables  Begin
******************************************************/

----------------------------------------------------
-- dbo.Departments
----------------------------------------------------
CREATE TABLE [dbo].[Departments]
(
[DeptID]                            SMALLINT NOT NULL,
[Title]                             PERSONNAME NOT NULL,
CONSTRAINT [PK_Departments] PRIMARY KEY CLUSTERED ( [DeptID] )
);

GO

----------------------------------------------------
-- dbo.Employees
----------------------------------------------------
CREATE TABLE [dbo].[Employees]
(
[EmployeeID]                        INT IDENTITY(1,1) NOT NULL,
[FullName]                          PERSONNAME NOT NULL,
[DeptID]                            SMALLINT NOT NULL,
[Salary]                            MONEY,
[Hired]                             DATETIME,
[Badge]                             VARBINARY(8),
[Rating]                            DECIMAL(4, 1),
CONSTRAINT [PK_Employees] PRIMARY KEY NONCLUSTERED ( [EmployeeID] )
);

GO

----------------------------------------------------
-- O'Brien.Odd]Name
----------------------------------------------------
CREATE TABLE [O'Brien].[Odd]]Name]
(
[Col]]1]                            INT NOT NULL,
[It's]                              VARCHAR(10),
CONSTRAINT [CK ]]'x] CHECK ([Col]]1] > 0),
CONSTRAINT [PK ]]'x] PRIMARY KEY CLUSTERED ( [Col]]1] )
);

GO

----------------------------------------------------
-- hr.Order ]Notes
----------------------------------------------------
CREATE TABLE [hr].[Order ]]Notes]
(
[Line, No]                          INT NOT NULL,
[Unit Price]                        MONEY,
[Note]]]                            VARCHAR(20)
);

GO

----------------------------------------------------
-- hr.Pay]Roll's
----------------------------------------------------
CREATE TABLE [hr].[Pay]]Roll's]
(
[ID]                                INT NOT NULL,
[Name]]x]                           NVARCHAR(40),
[Note's]                            VARCHAR(300),
[Photo]                             VARBINARY(16),
[Hired]                             DATETIME,
[Rate]                              DECIMAL(28, 10),
[Bonus]                             MONEY,
CONSTRAINT [PK_PayRoll] PRIMARY KEY CLUSTERED ( [ID] )
);

GO

----------------------------------------------------
-- dbo.Projects
----------------------------------------------------
CREATE TABLE [dbo].[Projects]
(
[ProjectID]                         INT IDENTITY(100,5) NOT NULL,
[DeptID]                            SMALLINT NOT NULL,
[Code]                              NCHAR(8) NOT NULL,
[Budget]                            DECIMAL(12, 2) DEFAULT (0) NOT NULL,
[Hours]                             INT NOT NULL,
[Rate]                              RATE NOT NULL,
[Cost]                              AS ([Hours] * [Rate]),
[Note]                              VARCHAR(200),
CONSTRAINT [CK_Projects_Budget] CHECK ([Budget] >= 0),
CONSTRAINT [CK_Projects_Hours] CHECK ([Hours] >= 0),
CONSTRAINT [PK_Projects] PRIMARY KEY NONCLUSTERED ( [ProjectID] ),
CONSTRAINT [UQ_Projects_Code] UNIQUE CLUSTERED([Code] ),
CONSTRAINT [UX_Projects_Note] UNIQUE NONCLUSTERED([Note] )
);

GO

----------------------------------------------------
-- hr.T1 DROP TABLE x
----------------------------------------------------
CREATE TABLE [hr].[T1 DROP TABLE x]
(
[x]                                 INT
);

GO

----------------------------------------------------
-- dbo.Wide
----------------------------------------------------
CREATE TABLE [dbo].[Wide]
(
[c01]                               INT NOT NULL,
[c02]                               INT NOT NULL,
[c03]                               INT NOT NULL,
[c04]                               INT NOT NULL,
[c05]                               INT NOT NULL,
[c06]                               INT NOT NULL,
[c07]                               INT NOT NULL,
[c08]                               INT NOT NULL,
[c09]                               INT NOT NULL,
[c10]                               INT NOT NULL,
[c11]                               INT NOT NULL,
[c12]                               INT NOT NULL,
[c13]                               INT NOT NULL,
[c14]                               INT NOT NULL,
[c15]                               INT NOT NULL,
[c16]                               INT NOT NULL,
[AVeryLongColumnNameThatRunsPastTheColumn] INT
);

GO

/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[Employees]
    ADD CONSTRAINT [FK_Employees_Departments] FOREIGN KEY( [DeptID] )
    REFERENCES [dbo].[Departments] ( [DeptID] );

GO
/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[Projects]
    ADD CONSTRAINT [FK_Projects_Departments] FOREIGN KEY( [DeptID] )
    REFERENCES [dbo].[Departments] ( [DeptID] );

GO
/*-------- Foreign Keys-----------------*/
ALTER TABLE [hr].[T1 DROP TABLE x]
    ADD CONSTRAINT [FK ]]'x] FOREIGN KEY( [x] )
    REFERENCES [O'Brien].[Odd]]Name] ( [Col]]1] );

GO

/******************************************************
  Tables  End
******************************************************/

/******************************************************
  Stored procedures  Begin
******************************************************/

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS OFF
GO

CREATE PROCEDURE [dbo].[ListEmployees] 
AS 
GO

SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Stored procedures  End
******************************************************/

/******************************************************
  User functions  Begin
******************************************************/


/******************************************************
  User functions  End
******************************************************/

/******************************************************
  Views  Begin
******************************************************/

----------------------------------------------------
-- [hr].[vStaff]
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE VIEW hr.vStaff
AS
SELECT e.FullName, d.Title FROM dbo.Employees e JOIN dbo.Departments d ON d.DeptID = e.DeptID
GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Views  End
******************************************************/

/******************************************************
  Stored procedures  Begin
******************************************************/

----------------------------------------------------
-- dbo.ListEmployees
----------------------------------------------------
ALTER PROCEDURE ListEmployees @DeptID smallint = NULL
AS
-- One line longer than a row of sp_helptext: it comes back cut across rows, and the rows are joined as they come, with no line break added where one row ends and the next begins, so the source reads exactly as it was written, however long its lines are and wherever the server cut them into rows
SELECT EmployeeID, FullName FROM Employees WHERE @DeptID IS NULL OR DeptID = @DeptID
GO

/******************************************************
  Stored procedures  End
******************************************************/

/******************************************************
  Triggers  Begin
******************************************************/

----------------------------------------------------
-- dbo.Employees->trEmployees_Salary
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER trEmployees_Salary ON Employees FOR UPDATE
AS
IF UPDATE(Salary) PRINT 'Salary changed'

GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- O'Brien.Odd]Name->tr]'x
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE TRIGGER [tr]]'x] ON [O'Brien].[Odd]]Name] FOR INSERT
AS
RETURN

GO
SET ANSI_NULLS OFF
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Triggers  End
******************************************************/

/******************************************************
  Indexes  Begin
******************************************************/

CREATE CLUSTERED INDEX [IX_Employees_DeptID] ON [dbo].[Employees](DeptID )
GO
CREATE NONCLUSTERED INDEX [IX ]]'x] ON [O'Brien].[Odd]]Name]([It's] )
GO
CREATE NONCLUSTERED INDEX [IX_Projects_Dept] ON [dbo].[Projects](DeptID,Budget )
GO
CREATE NONCLUSTERED INDEX [IX_Wide_All] ON [dbo].[Wide](c01,c02,c03,c04,c05,c06,c07,c08,c09,c10,c11,c12,c13,c14,c15,c16 )
GO

/******************************************************
  Indexes  End
******************************************************/

/******************************************************
  Insert data   Begin
******************************************************/

-----------------------------------------------------------
--Insert data into dbo.Departments
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Departments]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Departments]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Departments] ON
INSERT INTO [dbo].[Departments] ([DeptID],[Title]) VALUES('1',N'Accounts')
INSERT INTO [dbo].[Departments] ([DeptID],[Title]) VALUES('2',N'Stores')
IF(	IDENT_INCR( '[dbo].[Departments]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Departments]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Departments] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Employees
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Employees]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Employees]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Employees] ON
INSERT INTO [dbo].[Employees] ([EmployeeID],[FullName],[DeptID],[Salary],[Hired],[Badge],[Rating]) VALUES('1',N'Ann O''Neil','1','4200.5000','20010203 04:05:06.123',0x0a0bff,'4.5')
INSERT INTO [dbo].[Employees] ([EmployeeID],[FullName],[DeptID],[Salary],[Hired],[Badge],[Rating]) VALUES('2',N'Jürgen 日本','2',NULL,NULL,NULL,NULL)
INSERT INTO [dbo].[Employees] ([EmployeeID],[FullName],[DeptID],[Salary],[Hired],[Badge],[Rating]) VALUES('3',N'Two'+CHAR(13)+CHAR(10)+N'GO'+CHAR(13)+CHAR(10)+N'lines','1','0.0000','19991231 23:59:59.997',0x,'-0.5')
IF(	IDENT_INCR( '[dbo].[Employees]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Employees]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Employees] OFF
GO

-----------------------------------------------------------
--Insert data into O'Brien.Odd]Name
-----------------------------------------------------------
IF(	IDENT_INCR( '[O''Brien].[Odd]]Name]' ) IS NOT NULL OR IDENT_SEED('[O''Brien].[Odd]]Name]') IS NOT NULL ) SET IDENTITY_INSERT [O'Brien].[Odd]]Name] ON
IF(	IDENT_INCR( '[O''Brien].[Odd]]Name]' ) IS NOT NULL OR IDENT_SEED('[O''Brien].[Odd]]Name]') IS NOT NULL ) SET IDENTITY_INSERT [O'Brien].[Odd]]Name] OFF
GO

-----------------------------------------------------------
--Insert data into hr.Order ]Notes
-----------------------------------------------------------
IF(	IDENT_INCR( '[hr].[Order ]]Notes]' ) IS NOT NULL OR IDENT_SEED('[hr].[Order ]]Notes]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[Order ]]Notes] ON
IF(	IDENT_INCR( '[hr].[Order ]]Notes]' ) IS NOT NULL OR IDENT_SEED('[hr].[Order ]]Notes]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[Order ]]Notes] OFF
GO

-----------------------------------------------------------
--Insert data into hr.Pay]Roll's
-----------------------------------------------------------
IF(	IDENT_INCR( '[hr].[Pay]]Roll''s]' ) IS NOT NULL OR IDENT_SEED('[hr].[Pay]]Roll''s]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[Pay]]Roll's] ON
INSERT INTO [hr].[Pay]]Roll's] ([ID],[Name]]x],[Note's],[Photo],[Hired],[Rate],[Bonus]) VALUES('1',N'Ann ]Lee',N'it''s',0x0a0b0c,'20010203 04:05:06.123','123456789012345678.0123456789','12.5000')
INSERT INTO [hr].[Pay]]Roll's] ([ID],[Name]]x],[Note's],[Photo],[Hired],[Rate],[Bonus]) VALUES('2',NULL,NULL,NULL,NULL,NULL,NULL)
IF(	IDENT_INCR( '[hr].[Pay]]Roll''s]' ) IS NOT NULL OR IDENT_SEED('[hr].[Pay]]Roll''s]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[Pay]]Roll's] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Projects
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Projects]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Projects]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Projects] ON
IF(	IDENT_INCR( '[dbo].[Projects]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Projects]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Projects] OFF
GO

-----------------------------------------------------------
--Insert data into hr.T1 DROP TABLE x
-----------------------------------------------------------
IF(	IDENT_INCR( '[hr].[T1 DROP TABLE x]' ) IS NOT NULL OR IDENT_SEED('[hr].[T1 DROP TABLE x]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[T1 DROP TABLE x] ON
IF(	IDENT_INCR( '[hr].[T1 DROP TABLE x]' ) IS NOT NULL OR IDENT_SEED('[hr].[T1 DROP TABLE x]') IS NOT NULL ) SET IDENTITY_INSERT [hr].[T1 DROP TABLE x] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Wide
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Wide]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Wide]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Wide] ON
IF(	IDENT_INCR( '[dbo].[Wide]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Wide]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Wide] OFF
GO


/******************************************************
  Insert data  End
******************************************************/

/******************************************************
  Users/Roles grants  Begin
******************************************************/

----------------------------------------------------
-- it's]staff
----------------------------------------------------
GRANT  SELECT ON [hr].[vStaff] TO [it's]]staff]
GO

----------------------------------------------------
-- payroll
----------------------------------------------------
GRANT  SELECT ON [dbo].[Employees] TO [payroll]
GRANT  UPDATE ON [dbo].[Employees] ([Salary]) TO [payroll]
GRANT  EXECUTE ON [dbo].[ListEmployees] TO [payroll]
GRANT  SELECT ON [hr].[Pay]]Roll's] TO [payroll] WITH GRANT OPTION
GO

----------------------------------------------------
-- Ann]Lee's
----------------------------------------------------
EXEC sp_addrolemember @rolename='it''s]staff', @membername='Ann]Lee''s'
EXEC sp_addrolemember @rolename='payroll', @membername='Ann]Lee''s'
GRANT  SELECT ON [dbo].[Departments] TO [Ann]]Lee's]
GO

----------------------------------------------------
-- hr
----------------------------------------------------
EXEC sp_addrolemember @rolename='payroll', @membername='hr'
DENY  SELECT ON [dbo].[Employees] ([Salary]) TO [hr]
GRANT  INSERT ON [hr].[Order ]]Notes] TO [hr]
GRANT  REFERENCES ON [O'Brien].[Odd]]Name] ([Col]]1]) TO [hr]
GO

----------------------------------------------------
-- Jürgen
----------------------------------------------------
EXEC sp_addrolemember @rolename='it''s]staff', @membername=N'Jürgen'
GRANT  SELECT ON [dbo].[Departments] TO [Jürgen]
GO

----------------------------------------------------
-- O'Brien
----------------------------------------------------
--!!Error : User not found!


/******************************************************
  Users/Roles grants  End
******************************************************/

